// Widgets a user would see cut off, for layout tests.
#pragma once

#include <QAbstractScrollArea>
#include <QStringList>
#include <QWidget>

namespace orvlayout {

// Visible widgets below root that stand partly outside their parent (cut
// off), except inside scroll areas, where that is scrolling. Each is named
// with its geometry and its parent's size.
inline QStringList Clipped(QWidget* root)
{
    QStringList found;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->isWindow() || !w->parentWidget()) continue;
        bool scrolled = false;
        for (QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget())
            if (qobject_cast<QAbstractScrollArea*>(p)) scrolled = true;
        if (scrolled || qobject_cast<QAbstractScrollArea*>(w->parentWidget())) continue;
        const QRect inside = w->parentWidget()->rect();
        if (!inside.contains(w->geometry()))
            found << QStringLiteral("%1 %2 in %3 %4")
                         .arg(QLatin1String(w->metaObject()->className()))
                         .arg(QStringLiteral("%1,%2 %3x%4").arg(w->x()).arg(w->y()).arg(w->width()).arg(w->height()))
                         .arg(QLatin1String(w->parentWidget()->metaObject()->className()))
                         .arg(QStringLiteral("%1x%2").arg(inside.width()).arg(inside.height()));
    }
    return found;
}

}  // namespace orvlayout
