// Widget tests need one application object and one configuration (in a
// directory of their own) for the whole run. The offscreen screen is a
// desktop's (1920x1080) rather than the platform's 800x600, so that sizes
// bounded by the screen are the ones users see.
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

#include "app/OrvCalendarConfig.h"
#include "app/OrvLanguageLib.h"
#include "platform/qt/OrvMessageWindow.h"

int main(int argc, char** argv)
{
    QTemporaryDir directory;
    const QString screens = directory.filePath(QStringLiteral("screens.json"));
    QFile file(screens);
    if (file.open(QIODevice::WriteOnly))
        file.write(R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1920, "height": 1080,
                       "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens).toLocal8Bit());
    QApplication app(argc, argv);
    OrvMessageWindow::SetTestMode(true);
    OrvCalendarConfig config(directory.path().toStdString());
    // The texts users see, German as the program starts by default.
    OrvInstallLanguage(new OrvLanguageLib(std::string(ORV_TEST_BIN_DIR) + "/lang_de.so"));
    if (OrvLanguage()->Bind() != 0) return 3;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
