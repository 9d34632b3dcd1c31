// The page warmer that runs ahead of the copies of a large answer: it touches every whole page
// of its part, never writes below what the filler has claimed, and touches nothing once
// stopped; a filler that copies behind it while it runs on another thread gets its bytes
// intact.
#include "core/perf/page_warmer.h"
#include "support/test_support.h"

#include <QFile>
#include <QTest>
#include <algorithm>
#include <memory>
#include <sys/mman.h>
#include <unistd.h>

namespace tst_page_warmer {

class TestPageWarmer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void touchesWholePagesAboveTheClaim_data();
    void touchesWholePagesAboveTheClaim();
    void stoppedWarmerTouchesNothing();
    void fillerBehindARunningWarmerKeepsItsBytes();
    void largeBuffersAreBackedByHugePages();
};

namespace {

constexpr std::size_t kPage = PageWarmer::kPageBytes;

// Fresh anonymous memory, page-aligned, unmapped when it goes.
struct FreshPages
{
    explicit FreshPages(std::size_t pages) : size(pages * kPage)
    {
        void *p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        data = p == MAP_FAILED ? nullptr : static_cast<char *>(p);
    }
    ~FreshPages()
    {
        if (data) {
            munmap(data, size);
        }
    }
    // How many of the pages are resident.
    std::size_t resident() const
    {
        std::vector<unsigned char> pages(size / kPage);
        if (mincore(data, size, pages.data()) != 0) {
            return 0;
        }
        return std::size_t(std::count_if(pages.begin(), pages.end(),
                                         [](unsigned char p) { return (p & 1) != 0; }));
    }
    std::size_t size;
    char *data = nullptr;
};

} // namespace

void TestPageWarmer::touchesWholePagesAboveTheClaim_data()
{
    QTest::addColumn<int>("beginOffset");
    QTest::addColumn<int>("claimOffset");
    QTest::addColumn<int>("expectedTouched");

    // 16 pages; the filler owns what lies below begin, and then below its claim.
    QTest::newRow("from a page start, nothing claimed") << 0 << 0 << 16;
    QTest::newRow("from inside the first page") << 100 << 0 << 15;
    QTest::newRow("claim inside the fourth page") << 0 << int(3 * kPage + 10) << 12;
    QTest::newRow("claim on a page start") << 0 << int(4 * kPage) << 12;
}

void TestPageWarmer::touchesWholePagesAboveTheClaim()
{
    QFETCH(int, beginOffset);
    QFETCH(int, claimOffset);
    QFETCH(int, expectedTouched);

    FreshPages memory(16);
    QVERIFY(memory.data);
    // The filler's bytes in the first page, and a mark inside every later page that the
    // warmer must leave alone (it writes only the first byte of a page).
    std::fill_n(memory.data, beginOffset, 'f');
    PageWarmer warmer(memory.data + beginOffset, memory.data + memory.size);
    if (claimOffset > 0) {
        QCOMPARE(static_cast<const void *>(warmer.claim(memory.data + claimOffset)),
                 static_cast<const void *>(memory.data + claimOffset));
        std::fill_n(memory.data + beginOffset, claimOffset - beginOffset, 'f');
    }
    warmer.run();

    QCOMPARE(warmer.touchedPages(), expectedTouched);
    QCOMPARE(memory.resident(), std::size_t(16));
    const int filled = std::max(beginOffset, claimOffset);
    QVERIFY(std::all_of(memory.data, memory.data + filled, [](char c) { return c == 'f'; }));
    QVERIFY(std::all_of(memory.data + filled, memory.data + memory.size,
                        [](char c) { return c == 0; }));
}

void TestPageWarmer::stoppedWarmerTouchesNothing()
{
    FreshPages memory(8);
    QVERIFY(memory.data);
    PageWarmer warmer(memory.data, memory.data + memory.size);
    warmer.stop();
    warmer.run();
    QCOMPARE(warmer.touchedPages(), 0);
    QCOMPARE(memory.resident(), std::size_t(0));
    // After a stop the filler may write anywhere: nothing is claimed from it any more.
    QCOMPARE(static_cast<const void *>(warmer.claim(memory.data + memory.size)),
             static_cast<const void *>(memory.data + memory.size));
}

void TestPageWarmer::fillerBehindARunningWarmerKeepsItsBytes()
{
    // Many rounds, so that the filler now trails the warmer and now catches up with it.
    for (int round = 0; round < 20; ++round) {
        FreshPages memory(512);
        QVERIFY(memory.data);
        const std::shared_ptr<PageWarmer> warmer =
            PageWarmer::start(memory.data + 1, memory.data + memory.size);
        memory.data[0] = 'x';
        std::size_t filled = 1;
        const std::size_t slice = 3 * kPage + 123;
        while (filled < memory.size) {
            const std::size_t want = std::min(memory.size, filled + slice);
            const char *limit = warmer->claim(memory.data + want);
            const auto upTo = std::size_t(limit - memory.data);
            for (std::size_t i = filled; i < upTo; ++i) {
                memory.data[i] = char('a' + i % 26);
            }
            filled = std::max(filled, upTo);
        }
        warmer->stop();
        for (std::size_t i = 1; i < memory.size; ++i) {
            if (memory.data[i] != char('a' + i % 26)) {
                QFAIL(
                    qPrintable(QStringLiteral("round %1: byte %2 overwritten").arg(round).arg(i)));
            }
        }
    }
}

// A buffer given the hint and then filled is mapped in 2 MiB pages where the system offers
// them only on request (as this machine does); elsewhere there is nothing to see.
void TestPageWarmer::largeBuffersAreBackedByHugePages()
{
    QFile mode(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
    if (!mode.open(QIODevice::ReadOnly) || !mode.readAll().contains("[madvise]")) {
        QSKIP("Huge pages are not offered on request here.");
    }
    const auto hugeKilobytes = [](const char *begin, std::size_t size) {
        // The sizes in the lines of the mappings that hold the buffer.
        QFile maps(QStringLiteral("/proc/self/smaps"));
        if (!maps.open(QIODevice::ReadOnly)) {
            return qint64(-1);
        }
        const auto first = reinterpret_cast<quintptr>(begin);
        const quintptr last = first + size;
        bool inside = false;
        qint64 total = 0;
        for (const QByteArray &line : maps.readAll().split('\n')) {
            // A mapping's line starts "begin-end perms ..."; its fields' lines "Name: ...".
            const qsizetype dash = line.indexOf('-');
            const qsizetype space = line.indexOf(' ');
            const qsizetype colon = line.indexOf(':');
            if (dash > 0 && space > dash && (colon < 0 || colon > space)) {
                bool ok = false;
                const quintptr from = line.left(dash).toULongLong(&ok, 16);
                const quintptr to = line.mid(dash + 1, space - dash - 1).toULongLong(&ok, 16);
                inside = from < last && to > first;
            } else if (inside && line.startsWith("AnonHugePages:")) {
                total += line.mid(14).trimmed().split(' ').first().toLongLong();
            }
        }
        return total;
    };
    constexpr std::size_t kSize = std::size_t(16) << 20;
    for (const bool hinted : {false, true}) {
        std::unique_ptr<char[]> buffer(new char[kSize]);
        if (hinted) {
            preferHugePages(buffer.get(), kSize);
        }
        std::fill(buffer.get(), buffer.get() + kSize, 'x');
        const qint64 huge = hugeKilobytes(buffer.get(), kSize);
        if (hinted) {
            QVERIFY2(huge >= 2048, qPrintable(QString::number(huge)));
        } else {
            QCOMPARE(huge, 0);
        }
    }
}

VARNEL_TEST_MAIN(TestPageWarmer)

} // namespace tst_page_warmer

#include "tst_page_warmer.moc"
