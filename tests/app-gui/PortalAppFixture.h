// A test directory whose configuration points at a local portal service of
// its own, with the demo data and the demo account stored for a silent
// login.
#pragma once

#include "AppGuiFixture.h"
#include "OrvMainWindow.h"
#include "PortalProcess.h"
#include "model/OrvCalendar.h"

class PortalAppFixture : public AppGuiFixture {
protected:
    // A pool, two scenes and an import profile, for windows that offer them.
    static constexpr const char* kScenesAndProfile =
        "[POOLS]\n1=Latin;1\n[SCENES]\n1=salsa;1\n2=bachata;0\n[ICALIMPORTS]\n1=Fremd;salsa;301;0;;0;\n";

    // hostLines and defaultLines go into the sections HOST and DEFAULT;
    // sections follow them.
    void PrepareWithPortal(const std::string& hostLines, const std::string& defaultLines,
                           const std::string& sections = std::string(), bool testFaults = false)
    {
        ASSERT_GT(portal_.Start(dir_.File("portal.db"), testFaults), 0)
            << "the portal service did not start: " << portal_.Output();
        Prepare("[HOST]\nHost=" + portal_.Host() + "\nServicePath=rpc.php?\n" + hostLines +
                "[DEFAULT]\nUsername=demo\nPassword=demo\nRememberPassword=1\nBlocked=0\n"
                "ApplicationLanguage=1031\n" +
                defaultLines + sections);
        OpenStorageAndDatabase();
    }

    // A main window that logged in silently (a login dialog, if one is
    // asked for, is closed) and shows the demo calendar; the test fails
    // when the calendar does not arrive.
    std::unique_ptr<OrvMainWindow> StartWithDemoCalendar()
    {
        auto window = std::make_unique<OrvMainWindow>();
        window->Hooks().loginDialog = [](bool, bool&) { return ZAF_DIALOG_CLOSE; };
        window->show();
        OrvMainWindow* w = window.get();
        EXPECT_TRUE(OrvWaitFor([w]() { return w->IsLoggedIn() && w->Calendar()->occurrences.Count() > 0; }, 20000))
            << "no calendar arrived";
        return window;
    }

    // Derived fixtures destroy their windows first.
    void TearDown() override
    {
        portal_.Stop();
        AppGuiFixture::TearDown();
    }

    PortalProcess portal_;
};
