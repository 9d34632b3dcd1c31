#include "support/test_support.h"

#include "support/animations.h"

#include "asset_dir.h"

#include "base/errors.h"
#include "base/json.h"
#include "base/lifetime.h"
#include "devserver/dev_server.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QThread>
#include <QWidget>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace TestSupport {

boost::json::value value(std::string_view json)
{
    return Json::parse(json);
}

boost::json::object object(std::string_view json)
{
    return Json::parse(json).as_object();
}

void await(QCoro::Task<void> &&task, int timeoutMs)
{
    std::exception_ptr error;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto t = runner();
    QTRY_LOOP_IMPL_PUBLIC(done, timeoutMs);
    if (error) {
        std::rethrow_exception(error);
    }
    if (!done) {
        throw std::runtime_error("task did not finish in time");
    }
}

bool drainPostedEvents(int timeoutMs)
{
    auto reached = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [reached] { *reached = true; }, Qt::QueuedConnection);
    QTRY_LOOP_IMPL_PUBLIC(*reached, timeoutMs);
    return *reached;
}

QString failureOf(QCoro::Task<void> &&task, int timeoutMs)
{
    try {
        await(std::move(task), timeoutMs);
    } catch (...) {
        return errorText(std::current_exception());
    }
    return {};
}

QString screenshotDir()
{
    QString dir = qEnvironmentVariable("VARNEL_SCREENSHOT_DIR");
    if (dir.isEmpty()) {
        dir = QDir::temp().filePath(QStringLiteral("varnel-screenshots"));
    }
    QDir().mkpath(dir);
    return dir;
}

namespace {

QString describe(const QWidget &widget, QString text)
{
    if (text.size() > 40) {
        text = text.left(39) + QChar(0x2026);
    }
    QString name = widget.objectName();
    // A field's editor is named by the field it belongs to.
    for (const QWidget *p = &widget; name.isEmpty() && p; p = p->parentWidget()) {
        name = p->objectName();
    }
    return QStringLiteral("%1 \"%2\"").arg(name.isEmpty() ? QStringLiteral("label") : name, text);
}

bool isRichText(const QLabel &label)
{
    return label.textFormat() == Qt::RichText ||
           (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
}

// Why the label's text does not show whole at its present size; empty when it does.
QString textCut(const QLabel &label)
{
    const QRect box = label.contentsRect().adjusted(label.margin(), label.margin(), -label.margin(),
                                                    -label.margin());
    const QFontMetrics fm = label.fontMetrics();
    if (label.wordWrap() || isRichText(label)) {
        const int needed = label.heightForWidth(label.width());
        if (needed > label.height() + 1) {
            return QStringLiteral("needs %1 px height at width %2, has %3")
                .arg(needed)
                .arg(label.width())
                .arg(label.height());
        }
        return {};
    }
    const QStringList lines = label.text().split(QLatin1Char('\n'));
    int widest = 0;
    for (const QString &line : lines) {
        widest = std::max(widest, fm.horizontalAdvance(line));
    }
    const int high = fm.height() + (int(lines.size()) - 1) * fm.lineSpacing();
    if (widest > box.width() + 1 || high > box.height() + 1) {
        return QStringLiteral("needs %1x%2 px, has %3x%4")
            .arg(widest)
            .arg(high)
            .arg(box.width())
            .arg(box.height());
    }
    return {};
}

// A read-only line edit shows a value the user cannot scroll through (a dropdown's choice):
// it has to fit as a label does. QLineEdit keeps 2 px either side of its text.
QString valueCut(const QLineEdit &edit)
{
    const QRect box = edit.contentsRect().marginsRemoved(edit.textMargins());
    const int room = box.width() - 2 * 2;
    const int needed = edit.fontMetrics().horizontalAdvance(edit.text());
    if (needed > room + 1) {
        return QStringLiteral("needs %1 px, has %2").arg(needed).arg(room);
    }
    return {};
}

// The first ancestor up to root that cuts the label off; scrolled content is left alone.
QString clippedBy(const QWidget &label, const QWidget &root)
{
    QRect r = label.rect();
    const QWidget *child = &label;
    for (const QWidget *p = label.parentWidget(); p; child = p, p = p->parentWidget()) {
        r.translate(child->pos());
        if (qobject_cast<const QAbstractScrollArea *>(p->parentWidget()) &&
            static_cast<const QAbstractScrollArea *>(p->parentWidget())->viewport() == p) {
            return {};
        }
        // The kit's VirtualList scrolls its rows inside a viewport of its own.
        if (p->objectName() == QLatin1String("virtualListViewport")) {
            return {};
        }
        if (!p->rect().contains(r)) {
            return QStringLiteral("cut off by %1 (%2x%3)")
                .arg(p->objectName().isEmpty() ? QString::fromLatin1(p->metaObject()->className())
                                               : p->objectName())
                .arg(p->width())
                .arg(p->height());
        }
        if (p == &root) {
            break;
        }
    }
    return {};
}

// A widget with the property varnelElidesOnPurpose set (a demo of elision) is left out of the
// check, with its labels.
bool elidesOnPurpose(const QWidget &label)
{
    for (const QWidget *w = &label; w; w = w->parentWidget()) {
        if (w->property("varnelElidesOnPurpose").toBool()) {
            return true;
        }
    }
    return false;
}

QtMessageHandler qtestHandler = nullptr;

// What the offscreen test platform says about window calls it leaves out, and what QTest says
// when a test clicks a widget that ignores the click on purpose: not the code's fault.
bool isPlatformNoise(const QString &message)
{
    static const QRegularExpression ignoredClick(
        QStringLiteral("^Mouse event \"\\w+\" not accepted by receiving widget$"));
    // A machine without a sound card cannot play the notification sounds.
    return message.startsWith(QLatin1String("This plugin does not support ")) ||
           message.startsWith(QLatin1String("PulseAudioService: ")) ||
           message == QLatin1String("No audio device detected") ||
           ignoredClick.match(message).hasMatch();
}

// Runs before the test framework's own handler, which still reports and swallows what
// ignoreMessage announced: so a warning fails only when nobody expected it.
void failOnUnexpectedWarning(QtMsgType type, const QMessageLogContext &context,
                             const QString &message)
{
    if ((type == QtWarningMsg || type == QtCriticalMsg) && qApp &&
        QThread::currentThread() == qApp->thread() && !isPlatformNoise(message)) {
        QTest::failOnWarning(message.toUtf8().constData());
    }
    qtestHandler(type, context, message);
}

bool isTestFunction(const QMetaMethod &m)
{
    static const QByteArrayList fixtures = {"initTestCase", "initTestCase_data", "cleanupTestCase",
                                            "init", "cleanup"};
    return m.methodType() == QMetaMethod::Slot && m.access() == QMetaMethod::Private &&
           m.parameterCount() == 0 && m.returnType() == QMetaType::Void &&
           !m.name().endsWith("_data") && !fixtures.contains(m.name());
}

} // namespace

QString saveScreenshot(QWidget &widget, const QString &fileName)
{
    // The picture shows the screen at rest: a label that floats up or a tab's indicator that
    // slides runs to its end first (a test that holds an animation on a manual driver moves
    // it on itself; one that never ends is pictured as it stands after two seconds).
    [[maybe_unused]] const bool atRest =
        QTest::qWaitFor([&widget] { return animationsSettled(&widget); }, 2000);
    const QString path = QDir(screenshotDir()).filePath(fileName);
    if (!widget.grab().save(path)) {
        return QStringLiteral("could not write %1").arg(path);
    }
    QStringList problems;
    for (const QLabel *label : widget.findChildren<QLabel *>()) {
        if (!label->isVisibleTo(&widget) || label->text().isEmpty() || elidesOnPurpose(*label)) {
            continue;
        }
        QString why = textCut(*label);
        if (why.isEmpty()) {
            why = clippedBy(*label, widget);
        }
        if (!why.isEmpty()) {
            problems << describe(*label, label->text()) + QStringLiteral(": ") + why;
        }
    }
    for (const QLineEdit *edit : widget.findChildren<QLineEdit *>()) {
        if (!edit->isReadOnly() || edit->echoMode() != QLineEdit::Normal ||
            !edit->isVisibleTo(&widget) || edit->text().isEmpty() || elidesOnPurpose(*edit)) {
            continue;
        }
        QString why = valueCut(*edit);
        if (why.isEmpty()) {
            why = clippedBy(*edit, widget);
        }
        if (!why.isEmpty()) {
            problems << describe(*edit, edit->text()) + QStringLiteral(": ") + why;
        }
    }
    if (problems.isEmpty()) {
        return {};
    }
    return QStringLiteral("%1 at %2x%3: %4")
        .arg(fileName)
        .arg(widget.width())
        .arg(widget.height())
        .arg(problems.join(QStringLiteral("; ")));
}

QString parseAs(std::initializer_list<RecordReader> readers, const QString &record,
                const QString &json)
{
    const boost::json::object o = object(json.toStdString());
    for (const RecordReader &reader : readers) {
        if (record == QLatin1String(reader.name)) {
            try {
                reader.read(o);
            } catch (const TypeError &) {
                return QStringLiteral("fails");
            }
            return QStringLiteral("ok");
        }
    }
    qFatal("unknown record %s", qPrintable(record));
}

QByteArray pngBytes(const QColor &color, QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray pngChunk(const char *type, const QByteArray &data)
{
    const QByteArray body = QByteArray(type) + data;
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : body) {
        crc ^= quint8(byte);
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    QByteArray chunk(4, 0);
    qToBigEndian(quint32(data.size()), chunk.data());
    chunk += body;
    QByteArray sum(4, 0);
    qToBigEndian(~crc, sum.data());
    return chunk + sum;
}

QByteArray blackPng(QSize size)
{
    QByteArray header(13, 0);
    qToBigEndian(quint32(size.width()), header.data());
    qToBigEndian(quint32(size.height()), header.data() + 4);
    header[8] = 1; // bits per pixel
    header[9] = 0; // grey
    // Each row: filter "none", then the pixels, all zero.
    const qsizetype row = 1 + (qsizetype(size.width()) + 7) / 8;
    const QByteArray pixels(row * size.height(), '\0');
    // qCompress gives a zlib stream behind four bytes of length.
    const QByteArray deflated = qCompress(pixels, 9).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
           pngChunk("IDAT", deflated) + pngChunk("IEND", {});
}

DevReply pngReply(const QColor &color, QSize size, int status)
{
    DevReply reply;
    reply.status = status;
    reply.body = pngBytes(color, size);
    reply.contentType = "image/png";
    return reply;
}

StderrCapture::StderrCapture()
{
    _file.open();
    std::fflush(stderr);
    _saved = dup(2);
    dup2(_file.handle(), 2);
}

StderrCapture::~StderrCapture()
{
    if (_saved >= 0) {
        finish();
    }
}

QString StderrCapture::finish()
{
    std::fflush(stderr);
    dup2(_saved, 2);
    close(_saved);
    _saved = -1;
    _file.seek(0);
    return QString::fromUtf8(_file.readAll());
}

namespace {

// Filled by the test files' static initialisers, before main.
std::map<std::string, TestEntry> &registry()
{
    static std::map<std::string, TestEntry> tests;
    return tests;
}

} // namespace

bool registerTest(const char *file, TestEntry entry)
{
    std::string name = file;
    name.erase(0, name.find_last_of('/') + 1);
    name.erase(std::min(name.find('.'), name.size()));
    const bool added = registry().emplace(name, entry).second;
    if (!added) {
        // Two files of one name in one program: neither could be chosen reliably.
        std::fprintf(stderr, "Two tests are named %s.\n", name.c_str());
        std::abort();
    }
    return true;
}

int runRegistered(int argc, char **argv)
{
    const auto &tests = registry();
    if (argc > 1) {
        const auto named = tests.find(argv[1]);
        if (named != tests.end()) {
            // The test sees the program's name and its own options, as a program of its own.
            std::vector<char *> args(argv, argv + argc);
            args.erase(args.begin() + 1);
            args.push_back(nullptr);
            return named->second(argc - 1, args.data());
        }
    }
    if (tests.size() == 1) {
        return tests.begin()->second(argc, argv);
    }
    std::fprintf(stderr, "Usage: %s <test> [Qt Test options]\nTests:\n", argc ? argv[0] : "");
    for (const auto &[name, entry] : tests) {
        std::fprintf(stderr, "  %s\n", name.c_str());
    }
    return 2;
}

void setMainSourcePath(const char *file)
{
    QTest::setMainSourcePath(file, VARNEL_TESTS_BUILD_DIR);
}

QString assetFolder()
{
    return QStringLiteral(VARNEL_ASSET_DIR);
}

QString fixtureAppLibrary()
{
    return QStringLiteral(VARNEL_FIXTURE_APP);
}

QString hostProgram()
{
    return QStringLiteral(VARNEL_HOST_PROGRAM);
}

int run(QObject &testObject, int argc, char **argv)
{
    QList<QByteArray> args;
    for (int i = 0; i < argc; ++i) {
        args << QByteArray(argv[i]);
    }
    const QByteArray scope = qgetenv("VARNEL_TEST_SCOPE");
    if (!scope.isEmpty()) {
        const bool screenshots = scope == "screenshots";
        const QMetaObject *meta = testObject.metaObject();
        for (int i = 0; i < meta->methodCount(); ++i) {
            const QMetaMethod m = meta->method(i);
            if (isTestFunction(m) && m.name().startsWith("screenshots") == screenshots) {
                args << m.name();
            }
        }
        if (args.size() == argc) {
            std::printf("No %s in this test.\n", scope.constData());
            return 0;
        }
    }
    QList<char *> pointers;
    for (QByteArray &arg : args) {
        pointers << arg.data();
    }
    QTest::qInit(&testObject, int(pointers.size()), pointers.data());
    if (!qEnvironmentVariableIsSet("VARNEL_ALLOW_WARNINGS")) {
        qtestHandler = qInstallMessageHandler(failOnUnexpectedWarning);
    }
    const int failed = QTest::qRun();
    QTest::qCleanup();
    return failed;
}

QCoro::Task<void> Gate::wait()
{
    struct Waiter
    {
        explicit Waiter(Gate *gate) : gate(gate) {}
        bool await_ready() const noexcept { return gate->_open; }
        void await_suspend(std::coroutine_handle<> handle) { gate->_waiters.push_back(handle); }
        void await_resume() const noexcept {}
        Gate *gate;
    };
    co_await Waiter(this);
}

void Gate::open()
{
    _open = true;
    for (std::coroutine_handle<> handle : std::exchange(_waiters, {})) {
        resumeLater(handle);
    }
}

} // namespace TestSupport
