// SPDX-License-Identifier: Apache-2.0
// The benchmarks' entry: the Qt application the window benchmarks need, drawn offscreen unless
// a platform is chosen, then every benchmark.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QtGlobal>

#include "platform/qt/qt_runtime.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    platform::qt::QtRuntime runtime(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
