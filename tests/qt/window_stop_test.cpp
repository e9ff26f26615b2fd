// SPDX-License-Identifier: Apache-2.0
// The window run ends however the user ends it — its close box, Ctrl-C or SIGTERM on the
// terminal it was started from, also while a box is open on it — and the simulated product is
// saved each time.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <sstream>

#include "frontend/desktop_run.h"
#include "platform/stop_signals.h"
#include "sim/simulated_device_system.h"
#include "sim/state_file.h"

namespace {

// Calls `act` with the main window once it is on the screen.
void WhenShown(std::function<void(QDialog&)> act) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(widget);
            if (dialog == nullptr || !dialog->isVisible()) continue;
            timer->stop();
            timer->deleteLater();
            act(*dialog);
            return;
        }
    });
    timer->start();
}

TEST(WindowStop, EveryEndingSavesTheSimulatedProduct) {
    struct Case {
        const char* what;
        std::function<void(QDialog&)> end;
        int status;
    };
    const Case cases[] = {
        {"close box", [](QDialog& window) { window.reject(); }, 0},
        {"SIGINT", [](QDialog&) { ::raise(SIGINT); }, 130},
        {"SIGTERM while a box is open",
         [](QDialog& window) {
             QTimer::singleShot(0, [] { ::raise(SIGTERM); });
             QMessageBox box(QMessageBox::Warning, QStringLiteral("box"), QStringLiteral("open"),
                             QMessageBox::Ok, &window);
             box.exec();
         },
         143},
    };
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("quill-window-stop-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string state = (dir / "product.state").string();
        fs::remove(state);
        frontend::Options options;
        options.scenario = "application-old";
        options.simulateState = state;
        options.tickMs = 5;
        sim::SimulatedDeviceSystem bus;
        std::ostringstream err;
        WhenShown(c.end);
        EXPECT_EQ(frontend::RunDesktopWindow(options, bus, &bus, err), c.status) << err.str();
        EXPECT_TRUE(sim::loadStateFile(state).state.has_value()) << err.str();
        platform::clearStopSignal();
    }
    fs::remove_all(dir);
}

}  // namespace
