// Time from launching Scribora to its login window being shown (the app's --startup-probe
// leaves at that moment). Goal: under 1 s.
#include <benchmark/benchmark.h>

#include <QProcess>
#include <QProcessEnvironment>

static void BM_StartToLoginWindow(benchmark::State& state) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains("QT_QPA_PLATFORM")) env.insert("QT_QPA_PLATFORM", "offscreen");
    for (auto _ : state) {
        QProcess app;
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(QStringLiteral(SCRIBORA_APP_PATH), {QStringLiteral("--startup-probe")});
        if (!app.waitForFinished(10000) || app.exitCode() != 0 ||
            !app.readAll().contains("login window shown")) {
            state.SkipWithError("the app did not reach its login window");
            break;
        }
    }
}
BENCHMARK(BM_StartToLoginWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

BENCHMARK_MAIN();
