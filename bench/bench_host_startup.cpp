// Start-up of the host program varnel_diruzada, offscreen, signed in against the stand-in
// server with the demo data: the time from process start to the first painted frame, and
// the resident memory (VmRSS) once the full refresh has been answered. Each run gets a fresh
// home folder holding user 1's token in the private file store; the median is reported.
//
// The host tells when it painted its first frame through its start-up trace
// (varnel.host.startup), which stamps each step on the monotonic clock shared by both
// processes. The stand-in runs in this process on the port of the build's API base URL.

#include "bench_main.h"
#include "build_config.h"
#include "devserver/dev_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

namespace bench_host_startup {

namespace {

// Runs; the median is reported. BENCH_HOST_STARTUP_RUNS overrides it.
int runCount()
{
    // The call gives 0 for a variable that is unset or not a number, so these cases, 0 itself and
    // negative values all fall back to 5. At least one run is therefore made, which median()
    // needs.
    const int runs = qEnvironmentVariableIntValue("BENCH_HOST_STARTUP_RUNS");
    return runs > 0 ? runs : 5;
}

// The stored token is issued for this user, and a run fails unless its counted refresh requests
// were made under this id.
constexpr qint64 kUserId = 1;
// After the last reply of the refresh the app still parses it and rebuilds its screen on
// a later turn; the memory is read once that has had time to happen.
constexpr int kSettleMs = 1000;
// Limits a whole host run, the settle time included, and separately each bare window run.
constexpr int kRunTimeoutMs = 30000;

// What the full refresh asks for. Restoring the session asks "/me" first, so the refresh's
// own "/me" is the second one.
const QStringList kRefreshPaths = {
    QStringLiteral("/me"),
    QStringLiteral("/dashboard"),
    QStringLiteral("/loads"),
    QStringLiteral("/saved-load-filters"),
    QStringLiteral("/notification-preferences"),
    QStringLiteral("/preferences"),
    QStringLiteral("/notifications"),
    QStringLiteral("/equipment-types"),
    QStringLiteral("/blocked-users"),
    QStringLiteral("/vehicles"),
    QStringLiteral("/advertisements/banners"),
    QStringLiteral("/chats"),
};
constexpr int kMeRequestsUntilRefresh = 2;

// Uses the steady clock because the result is subtracted from stamps printed by another process. A
// wall clock could be adjusted between the two readings and distort the difference.
double monotonicMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// The figures of one host run. An empty error means that firstFrame and refreshAnswered are set
// and rssKb is not negative, and runBench dereferences them on that promise. The two earlier steps
// may be missing even then.
struct Run
{
    QString error;
    // Milliseconds after the process was started.
    std::optional<double> mainEntered;
    std::optional<double> rootViewMade;
    std::optional<double> firstFrame;
    std::optional<double> refreshAnswered;
    // Also tells whether the memory has been read yet: while it is -1, the first painted frame
    // does not end the run.
    qint64 rssKb = -1;
    qint64 hwmKb = -1;
    // Counts each request the server logs during the run, whatever its method or path, not just
    // those of the refresh.
    int requests = 0;
};

// A "Vm...:   12345 kB" line of /proc/<pid>/status, in kB; -1 when missing.
qint64 statusValueKb(qint64 pid, const QByteArray &field)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    // Files under /proc report a size of 0, which makes end-of-file checks unreliable, so
    // everything is read at once and then split.
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(field + ':')) {
            // For "VmRSS:   12345 kB" the part after the colon is simplified to "12345 kB", and
            // its first word gives 12345. A line without a number leaves ok false and gives -1.
            const QList<QByteArray> words = line.mid(field.size() + 1).simplified().split(' ');
            bool ok = false;
            const qint64 value = words.value(0).toLongLong(&ok);
            return ok ? value : -1;
        }
    }
    return -1;
}

// Gives false with the reason in *error, which must point to a string. The caller passes the run's
// own error, so a failure here is already recorded when it returns.
bool writeToken(const QString &dataHome, const QString &token, QString *error)
{
    // Where the app's file store lives: the app data folder of organisation and
    // application "Varnel".
    const QString folder = dataHome + QStringLiteral("/Varnel/Varnel");
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot create ") + folder;
        return false;
    }
    QFile file(folder + QStringLiteral("/secure_storage.json"));
    // The permissions are narrowed while the file is still empty, so the token is not written into
    // a file that other users can read.
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        *error = QStringLiteral("cannot write ") + file.fileName();
        return false;
    }
    QJsonObject values;
    values.insert(QStringLiteral("jwt"), token);
    file.write(QJsonDocument(values).toJson(QJsonDocument::Compact));
    return true;
}

// Starts the host in a fresh home and turns one event loop until the run is decided. The server
// answers in this same thread, so blocking here instead of running the loop would leave the host's
// requests unanswered. Success needs both the first frame and the memory reading; they may come in
// either order, and the later one ends the run. An error, an early exit or the timeout ends it as
// a failure.
Run runOnce(DevServer &server, const QString &program, const QString &apiPath)
{
    Run run;
    // Deleted with its contents on return, so the host has to be stopped before that.
    QTemporaryDir home;
    if (!home.isValid()) {
        run.error = QStringLiteral("cannot make a temporary home folder");
        return run;
    }
    const QString dataHome = home.filePath(QStringLiteral("data"));
    for (const char *sub : {"config", "data", "cache", "state", "runtime"}) {
        QDir().mkpath(home.filePath(QLatin1String(sub)));
    }
    // The XDG specification wants the runtime folder to be accessible to its owner alone, and Qt
    // warns about other permissions.
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!writeToken(dataHome, server.issueToken(kUserId), &run.error)) {
        return run;
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An inherited message pattern would change the prefix of the host's log lines, and the trace
    // expression below, anchored at the category name, would no longer match them.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_MESSAGE_PATTERN"}) {
        env.remove(QLatin1String(name));
    }
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    // No session bus, hence no Secret Service: the app reads the token from its file store.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + home.filePath(QStringLiteral("no-bus")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Replaces rules inherited from the caller and switches on the info messages that carry the
    // trace.
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("varnel.host.startup.info=true"));

    server.clearLog();
    QHash<QString, int> refreshSeen;
    // The distinct users behind the counted requests; a request without a user goes in as -1.
    QSet<qint64> signedInAs;
    QProcess process;
    QEventLoop loop;
    QTimer settle;
    settle.setSingleShot(true);
    QTimer timeout;
    timeout.setSingleShot(true);
    QByteArray errorOutput;
    QByteArray pendingLine;
    double startedAt = 0;
    bool refreshDone = false;
    bool done = false;

    // A line such as "varnel.host.startup: main entered at 5000.5 ms" gives the step "main
    // entered" and the stamp 5000.5. Lines that do not match in full are treated as ordinary
    // output.
    const QRegularExpression traceLine(
        QStringLiteral("^varnel\\.host\\.startup: (.+) at (\\d+(?:\\.\\d+)?) ms$"));
    // The first call decides the run and later ones are ignored, so the host's exit after a
    // success cannot turn it into a failure. An empty text means success.
    auto finish = [&](const QString &error) {
        if (done) {
            return;
        }
        done = true;
        if (!error.isEmpty() && run.error.isEmpty()) {
            run.error = error;
        }
        loop.quit();
    };
    auto refreshComplete = [&] {
        for (const QString &path : kRefreshPaths) {
            const int needed = path == QLatin1String("/me") ? kMeRequestsUntilRefresh : 1;
            if (refreshSeen.value(path) < needed) {
                return false;
            }
        }
        return true;
    };

    // The loop is the context object, so this connection ends with the run. The server outlives
    // it, and a connection left behind would call a lambda whose captured locals are gone.
    QObject::connect(&server, &DevServer::requestLogged, &loop,
                     [&](const QString &method, const QString &path) {
                         ++run.requests;
                         if (method != QLatin1String("GET") || !path.startsWith(apiPath)) {
                             return;
                         }
                         // With an API path of "/api", "/api/chats" becomes "/chats" and is
                         // counted. The match is on the whole route, so "/chats/7/read" is not.
                         const QString route = path.mid(apiPath.size());
                         if (!kRefreshPaths.contains(route)) {
                             return;
                         }
                         ++refreshSeen[route];
                         // Relies on the server having added the request to its log before it
                         // emits the signal.
                         signedInAs.insert(server.requests().last().userId.value_or(-1));
                         // The flag keeps later repeats of these requests from moving the recorded
                         // time or restarting the settle timer.
                         if (!refreshDone && refreshComplete()) {
                             refreshDone = true;
                             // The reply is written right after the request is logged.
                             QTimer::singleShot(0, &loop, [&] {
                                 run.refreshAnswered = monotonicMs() - startedAt;
                                 settle.start(kSettleMs);
                             });
                         }
                     });
    // Reads the memory while the host is still running, since its /proc entry goes away with the
    // process. If the first frame is still due, the run stays open and the trace handler ends it.
    QObject::connect(&settle, &QTimer::timeout, &loop, [&] {
        run.rssKb = statusValueKb(process.processId(), "VmRSS");
        run.hwmKb = statusValueKb(process.processId(), "VmHWM");
        if (run.rssKb < 0) {
            finish(QStringLiteral("cannot read VmRSS of the host"));
        } else if (run.firstFrame) {
            finish({});
        }
    });
    QObject::connect(&process, &QProcess::readyReadStandardError, &loop, [&] {
        pendingLine += process.readAllStandardError();
        qsizetype end;
        // Output arrives in arbitrary pieces, so only complete lines are taken and the rest waits
        // for the next piece. "main ent" followed by "ered at 5 ms" and a newline is handled as
        // one line.
        while ((end = pendingLine.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pendingLine.left(end)).trimmed();
            pendingLine.remove(0, end + 1);
            const QRegularExpressionMatch match = traceLine.match(line);
            if (!match.hasMatch()) {
                errorOutput += line.toUtf8() + '\n';
                continue;
            }
            // The trace gives an absolute clock value: a stamp of 5123.4 with a start at 5000.0
            // becomes 123.4 ms.
            const double at = match.captured(2).toDouble() - startedAt;
            const QString step = match.captured(1);
            if (step == QLatin1String("main entered")) {
                run.mainEntered = at;
            } else if (step == QLatin1String("root view made")) {
                run.rootViewMade = at;
            } else if (step == QLatin1String("first frame painted")) {
                run.firstFrame = at;
                if (run.rssKb >= 0) {
                    finish({});
                }
            }
        }
    });
    // An exit before both measurements are in is a failure, even with exit code 0.
    QObject::connect(&process, &QProcess::finished, &loop, [&](int code, QProcess::ExitStatus) {
        finish(QStringLiteral("the host ended early with exit code %1").arg(code));
    });
    // A failed start is the one case handled here because QProcess does not emit finished for it;
    // a crash does reach the handler above.
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) {
            finish(QStringLiteral("the host did not start: ") + process.errorString());
        }
    });
    // Names what was still outstanding, for example "GET /me 1 of 2 times", so that a stuck
    // refresh can be told from a missing frame.
    QObject::connect(&timeout, &QTimer::timeout, &loop, [&] {
        QStringList missing;
        if (!run.firstFrame) {
            missing << QStringLiteral("no first-frame trace line");
        }
        for (const QString &path : kRefreshPaths) {
            const int needed = path == QLatin1String("/me") ? kMeRequestsUntilRefresh : 1;
            if (refreshSeen.value(path) < needed) {
                missing << QStringLiteral("GET %1 %2 of %3 times")
                               .arg(path)
                               .arg(refreshSeen.value(path))
                               .arg(needed);
            }
        }
        finish(QStringLiteral("timed out after %1 s: %2")
                   .arg(kRunTimeoutMs / 1000)
                   .arg(missing.join(QStringLiteral(", "))));
    });

    process.setProcessEnvironment(env);
    process.setWorkingDirectory(home.path());
    process.setProgram(program);
    timeout.start(kRunTimeoutMs);
    // Taken before start(), so the cost of creating the process is part of every figure.
    startedAt = monotonicMs();
    process.start();
    // start() can report a failure at once, before the loop runs. A quit() made then has no effect
    // on a later exec(), and as finish() ignores further calls, even the timeout could not end the
    // loop.
    if (!done) {
        loop.exec();
    }

    // From here on the host's remaining output is left for the final read below instead of going
    // through the trace handler.
    QObject::disconnect(&process, nullptr, &loop, nullptr);
    if (process.state() != QProcess::NotRunning) {
        // Asks the host to end and forces it after 5 seconds. Waiting in both cases keeps it from
        // overlapping the bare window run or the next host run.
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished();
        }
    }
    errorOutput += pendingLine + process.readAllStandardError();

    // The set must be exactly the expected user: one anonymous request among the counted ones
    // gives {1, -1} and fails the run, as its figures would not be those of a signed-in start.
    if (run.error.isEmpty() && signedInAs != QSet<qint64>{kUserId}) {
        run.error = QStringLiteral("the refresh was not made as user %1 with the stored token")
                        .arg(kUserId);
    }
    if (!run.error.isEmpty() && !errorOutput.trimmed().isEmpty()) {
        run.error +=
            QStringLiteral("\n--- host stderr ---\n") + QString::fromUtf8(errorOutput.trimmed());
    }
    return run;
}

// A bare Qt window started the same way: the time from process start to its first frame.
std::optional<double> bareWindowRun(const QString &program)
{
    // Waits without an event loop, which is enough because this program is expected to print its
    // line and exit by itself. A failed start, a timeout and output without the line all give no
    // value.
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    const QRegularExpression traceLine(
        QStringLiteral("first frame painted at (\\d+(?:\\.\\d+)?) ms"));
    const double startedAt = monotonicMs();
    process.start(program, {});
    if (!process.waitForFinished(kRunTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    const QRegularExpressionMatch match =
        traceLine.match(QString::fromUtf8(process.readAllStandardError()));
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return match.captured(1).toDouble() - startedAt;
}

// Takes a copy, so the caller's values keep their order. The list must not be empty. {3, 1, 2}
// gives 2, and {4, 1, 3, 2} gives the mean of the middle two, 2.5.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

QString buildDir()
{
    // The fallback asks for the program's own folder, so the application object must exist before
    // this is called.
    const QString fromEnv = qEnvironmentVariable("VARNEL_BUILD_DIR");
    // The benchmark is built in <build>/bench.
    return fromEnv.isEmpty()
               ? QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral(".."))
               : fromEnv;
}

} // namespace

// Checks what the runs need, then alternates host and bare window runs and prints the medians.
// Returns 1 when a file is missing, the seed does not load or a run fails, and 0 when the
// benchmark is skipped.
int runBench(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Line buffering makes each run's figures appear as they are made, even when the output goes
    // to a pipe or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    const QDir build(buildDir());
    const QString program = build.absoluteFilePath(QStringLiteral("varnel_diruzada"));
    const QString appLibrary = build.absoluteFilePath(QStringLiteral("data/app.so"));
    for (const QString &needed : {program, appLibrary}) {
        if (!QFileInfo(needed).isFile()) {
            std::fprintf(stderr,
                         "bench_host_startup: %s is missing; build the targets "
                         "varnel_diruzada and app first\n",
                         qPrintable(needed));
            return 1;
        }
    }

    const QUrl base(QStringLiteral(VARNEL_API_BASE_URL));
    const bool local =
        base.scheme() == QLatin1String("http") &&
        (base.host() == QLatin1String("127.0.0.1") || base.host() == QLatin1String("localhost"));
    if (!local) {
        std::printf("SKIPPED: the build's API base URL %s is not a local stand-in server\n",
                    VARNEL_API_BASE_URL);
        return 0;
    }
    // A base URL without a port means 80, the default for http.
    const quint16 port = quint16(base.port(80));
    QString apiPath = base.path();
    // Turns "/api/" into "/api", so that what is cut off a request path leaves the leading slash
    // the refresh routes are compared with.
    while (apiPath.endsWith(QLatin1Char('/'))) {
        apiPath.chop(1);
    }

    DevServer server;
    try {
        server.loadSeed(QStringLiteral("demo"));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_host_startup: cannot load the demo seed: %s\n", e.what());
        return 1;
    }
    server.demoMode = true;
    // Another port would be of no use, because the address is fixed in the build.
    if (server.start(port) != port) {
        std::printf("SKIPPED: port %u is taken (is scripts/run or varnel-devserver running?); "
                    "the host talks to the stand-in server only there\n",
                    unsigned(port));
        return 0;
    }

    const int runs = runCount();
    std::printf("host start-up: %s, offscreen, demo data, signed in as user %lld, %d runs\n",
                qPrintable(QDir::toNativeSeparators(program)), kUserId, runs);
    // Built beside this program, in <build>/bench. Its runs alternate with the host's, so
    // that both see the same load of a busy machine.
    const QString bareWindowProgram = buildDir() + QStringLiteral("/bench/bench_bare_window");
    std::vector<double> bare;
    std::vector<double> firstFrames, rss, hwm, mains, views, refreshes;
    for (int i = 1; i <= runs; ++i) {
        const Run run = runOnce(server, program, apiPath);
        // One failed run ends the benchmark, so a median is not quietly taken over fewer runs than
        // announced.
        if (!run.error.isEmpty()) {
            std::fprintf(stderr, "bench_host_startup: run %d failed: %s\n", i,
                         qPrintable(run.error));
            return 1;
        }
        const std::optional<double> bareFrame = bareWindowRun(bareWindowProgram);
        if (!bareFrame) {
            std::fprintf(stderr, "bench_host_startup: the bare window run %d failed\n", i);
            return 1;
        }
        bare.push_back(*bareFrame);
        // A trace step that was not seen is shown as -1.
        std::printf("  run %d: first frame %.1f ms (main %.1f ms, root view %.1f ms), "
                    "refresh answered %.1f ms, VmRSS %.1f MiB, VmHWM %.1f MiB, %d requests; "
                    "bare window %.1f ms\n",
                    i, *run.firstFrame, run.mainEntered.value_or(-1), run.rootViewMade.value_or(-1),
                    *run.refreshAnswered, run.rssKb / 1024.0, run.hwmKb / 1024.0, run.requests,
                    *bareFrame);
        firstFrames.push_back(*run.firstFrame);
        mains.push_back(run.mainEntered.value_or(-1));
        views.push_back(run.rootViewMade.value_or(-1));
        refreshes.push_back(*run.refreshAnswered);
        rss.push_back(double(run.rssKb));
        hwm.push_back(double(run.hwmKb));
    }
    std::printf("median of %d runs, from process start:\n", runs);
    std::printf("  main entered        %8.1f ms\n", median(mains));
    std::printf("  root view made      %8.1f ms\n", median(views));
    std::printf("  first frame painted %8.1f ms\n", median(firstFrames));
    std::printf("  refresh answered    %8.1f ms\n", median(refreshes));
    std::printf("  VmRSS after refresh %8.1f MiB (%.0f kB)\n", median(rss) / 1024.0, median(rss));
    std::printf("  VmHWM after refresh %8.1f MiB\n", median(hwm) / 1024.0);

    const double host = median(firstFrames);
    std::printf("bare Qt window, same conditions: first frame %8.1f ms (median of %d)\n",
                median(bare), runs);
    // The goal is printed for the reader and does not affect the exit code. A host median of 300
    // ms against 200 ms for the bare window gives 1.50.
    std::printf("  host / bare window   %8.2f (goal <= 1.50)\n", host / median(bare));
    return 0;
}

VARNEL_BENCH_MAIN(runBench)

} // namespace bench_host_startup
