#include "OrvStartup.h"

#include <QApplication>
#include <QString>
#include <memory>

#include "OrvDataLock.h"
#include "OrvMainWindow.h"
#include "OrvProgramDirectory.h"
#include "base/OrvDatabase.h"
#include "platform/qt/OrvLayoutStorage.h"
#include "platform/qt/OrvMessageWindow.h"
#include "platform/qt/OrvQtEvent.h"

int OrvApplicationMain(int argc, char** argv)
{
    // 0. The data of the working directory belong to one running program;
    //    a second one ends before it touches anything.
    OrvDataLock lock;
    if (lock.Acquire() != OrvDataLock::Taken) {
        OrvMessageWindow::Error(OrvDataLockMessage(lock));
        return -1;
    }

    // 1. The layout storage.
    const QString storageName = QStringLiteral("%1.znc").arg(QLatin1String(ORV_STORAGE_BASENAME));
    auto storage = std::make_unique<OrvLayoutStorage>();
    if (!storage->Open(storageName)) {
        OrvMessageWindow::Error(QStringLiteral("%1 nicht vorhanden").arg(storageName));
        return -1;
    }
    // 2. Install it for every window of the run.
    OrvLayoutStorage::Install(storage.get());

    // 3. The local database; a failure leaves the request log empty.
    OrvGetDatabase().Open(ORV_DATABASE_NAME);

    // 4. The program's directory (configuration, language libraries).
    if (QCoreApplication::instance()) OrvSetProgramDirectory(QCoreApplication::applicationDirPath().toStdString());
    else if (argc > 0 && argv && argv[0]) OrvSetProgramDirectory(OrvDirectoryOfPath(argv[0]));

    // 5. The main window.
    int result = 1;
    {
        auto window = std::make_unique<OrvMainWindow>();
        window->show();
        // 6. The event loop runs until the main window closes.
        QApplication::setQuitOnLastWindowClosed(true);
        QApplication::exec();
        window->Event(OrvEvent(ORV_NOTICE_APPLICATION_ENDS));
    }

    // 7. Release the storage.
    OrvLayoutStorage::Install(nullptr);
    storage.reset();
    return result;
}

QString OrvDataLockMessage(const OrvDataLock& lock)
{
    if (lock.IsHeld()) return QString();
    if (!lock.Reason().empty())
        return QStringLiteral("Die Daten dieses Verzeichnisses können nicht für OrvCalendar gesperrt werden (%1). "
                              "Das Programm wird beendet.")
            .arg(QString::fromLocal8Bit(lock.Reason().c_str()));
    const QString holder = lock.Holder() > 0 ? QStringLiteral(" (Prozess %1)").arg(lock.Holder()) : QString();
    return QStringLiteral("OrvCalendar läuft bereits mit den Daten dieses Verzeichnisses%1. Zwei laufende Programme "
                          "würden einander ihre Änderungen überschreiben; bitte das laufende verwenden oder es "
                          "zuerst beenden.")
        .arg(holder);
}

int OrvExitCode(int result) { return result == 1 ? 0 : 1; }
