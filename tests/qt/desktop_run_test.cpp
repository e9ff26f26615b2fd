// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

namespace {

// Copying the system environment and dropping the three variables that name a display or Qt
// platform leaves the tool with none of them, whatever the machine running the test has set.
TEST(DesktopRun, WithoutADisplayNamesTheTerminalOptionAndExits64) {
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(QUILL_PCISP), {QStringLiteral("--simulate"), QStringLiteral("none")});
    // If the tool is still running after 30000 ms, the test stops here, before the exit status and
    // code are read.
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tool.exitCode(), 64);
    EXPECT_TRUE(tool.readAllStandardError().contains("--headless"));
}

}  // namespace
