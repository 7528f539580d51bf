// Helpers for tests on the simulated hardware: fixtures, the call log as short lines, and a
// dialog started in a folder of its own.
#pragma once

#include "app/setupform.h"
#include "devices/displaylists.h"
#include "devices/probe.h"
#include "devices/soundlists.h"
#include "platform/directx/sim/simulation.h"
#include "platform/vcl/qt/native.h"
#include "settings/settings.h"
#include "tests/support/files.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testsupport {

inline void LoadSim(const std::string &json) {
    std::string error;
    ASSERT_TRUE(sim::LoadFixture(json, &error)) << error;
}

// "Call" for each logged call, "Release Kind" for releases; only calls whose name passes.
inline std::vector<std::string> CallNames(bool (*keep)(const sim::Call &) = nullptr) {
    std::vector<std::string> out;
    for (const sim::Call &c : sim::CallLog()) {
        if (keep && !keep(c))
            continue;
        std::string line = c.call;
        if (c.call == "Release") {
            const auto at = c.args.find("\"object\":\"");
            line.append(" ").append(c.args, at + 10, c.args.find('"', at + 10) - at - 10);
        }
        out.push_back(line);
    }
    return out;
}

inline int CountCalls(const std::string &call, const std::string &driver = {}) {
    int n = 0;
    for (const sim::Call &c : sim::CallLog())
        n += c.call == call && (driver.empty() || c.driver == driver);
    return n;
}

inline std::vector<std::string> Entries(TComboBox *box) {
    std::vector<std::string> out;
    for (int i = 0; i < box->Items().Count(); ++i)
        out.push_back(box->Items().Strings(i));
    return out;
}

inline std::string SettingsFileFor(const std::string &display, const std::string &mode,
                                   const std::string &sound, const std::string &rate) {
    return "Display driver = " + display + "\r\nVideo mode = " + mode +
           "\r\nSound driver = " + sound + "\r\nSampling rate = " + rate +
           "\r\nAnimation quality = High";
}

// Presses "&Fertig" with the mouse; when the save fails, its error box comes up modal: this
// reads its text and closes it. Empty when no box came.
inline QString PressFertigAndReadErrorBox() {
    QString shown;
    QTimer::singleShot(100, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->accept();
        }
    });
    QTest::mouseClick(vcl::Widget(Form1->BitBtn1),
                      Qt::LeftButton); // returns once the box is closed
    return shown;
}

// Puts the whole program back to its start state: no dialog, the saved settings, the DirectX
// slots and the list counters as at program start, the simulated hardware empty.
inline void ResetProgram() {
    delete Form1; // the application forgets it as its main form
    Form1 = nullptr;
    ResetDisplayObjects();
    ResetDisplayLists();
    ResetSoundLists();
    ResetSavedSettings();
    sim::Reset();
}

// Runs the test in a fresh folder that becomes the current directory, from the program's
// start state.
class InFolder : public testing::Test {
  protected:
    void SetUp() override {
        ResetProgram();
        ASSERT_TRUE(dir_.isValid());
        previous_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir_.path()));
    }
    void TearDown() override {
        ResetProgram();
        QDir::setCurrent(previous_);
    }
    // Creates the dialog as the program does: start-up runs inside its construction.
    void CreateDialog() {
        Application->Initialize();
        Application->CreateForm(Form1);
    }
    QTemporaryDir dir_;
    QString previous_;
};

} // namespace testsupport
