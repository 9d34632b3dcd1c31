// varnel-devserver: the stand-in server as a program, for scripts/run and manual tests.
#include "devserver/dev_server.h"
#include "devserver/realtime_endpoint.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <optional>

// Reads the options, fills the server and only then starts listening, so the first request already
// meets the seed, the key and the secret. Bad options and unusable files end with 2, a port that
// cannot be bound with 1.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varnel-devserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Varnel stand-in server"));
    parser.addHelpOption();
    QCommandLineOption portOption(QStringLiteral("port"),
                                  QStringLiteral("Port to listen on (0 picks a free one)."),
                                  QStringLiteral("N"), QStringLiteral("8787"));
    QCommandLineOption seedOption(
        QStringLiteral("seed"),
        QStringLiteral("Seed data to load (devserver/seed/NAME.json; \"large\": the "
                       "demo data with a board and chats at scale)."),
        QStringLiteral("NAME"));
    QCommandLineOption keyOption(
        QStringLiteral("realtime-key"),
        QStringLiteral("Realtime application key (the build's by default)."),
        QStringLiteral("KEY"));
    QCommandLineOption secretOption(
        QStringLiteral("realtime-secret-file"),
        QStringLiteral("File holding the realtime signing secret (a fresh one by default)."),
        QStringLiteral("PATH"));
    QCommandLineOption demoUserOption(
        QStringLiteral("demo-user"),
        QStringLiteral("Whom the demo approves a QR sign-in as: \"staff\" (the console's staff "
                       "member) or a user id."),
        QStringLiteral("WHO"));
    parser.addOption(demoUserOption);
    parser.addOption(portOption);
    parser.addOption(seedOption);
    parser.addOption(keyOption);
    parser.addOption(secretOption);
    // Answers --help and reports unknown options itself, ending the program in both cases.
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    // The range is checked before the cast to 16 bits below: 65536 would turn into 0 there and
    // quietly pick a free port.
    if (!ok || port > 65535) {
        std::fprintf(stderr, "varnel-devserver: --port takes a number from 0 to 65535\n");
        return 2;
    }

    DevServer server;
    if (parser.isSet(seedOption)) {
        const QString seed = parser.value(seedOption);
        const bool large = seed == QLatin1String("large");
        try {
            // Both names go through loadDemo, which also turns demo mode on. Other seeds are
            // loaded as a single file with demo mode off.
            if (seed == QLatin1String("demo") || large) {
                server.loadDemo(large);
            } else {
                server.loadSeed(seed);
            }
        } catch (const std::exception &e) {
            std::fprintf(stderr, "varnel-devserver: %s\n", e.what());
            return 2;
        }
    }
    // Comes after the seed because it looks among the loaded users; without --seed there are none
    // and each value is refused.
    if (parser.isSet(demoUserOption)) {
        const QString who = parser.value(demoUserOption);
        std::optional<qint64> id;
        if (who == QLatin1String("staff")) {
            for (const boost::json::value &u : server.collection("users")) {
                const boost::json::value *type = u.as_object().if_contains("user_type");
                // The first admin in the order of the data is taken.
                if (type && type->is_string() && type->get_string() == "admin") {
                    id = u.as_object().at("id").to_number<qint64>();
                    break;
                }
            }
        } else {
            bool isNumber = false;
            const qint64 value = who.toLongLong(&isNumber);
            // A number alone is not enough: the user has to exist in the loaded data, so a
            // mistyped id is reported at start and not at the first sign-in.
            if (isNumber && server.user(value)) {
                id = value;
            }
        }
        if (!id) {
            std::fprintf(stderr, "varnel-devserver: --demo-user: no such user %s\n",
                         qPrintable(who));
            return 2;
        }
        server.demoApprovalUserId = *id;
    }
    if (parser.isSet(keyOption)) {
        server.realtime().setAppKey(parser.value(keyOption));
    }
    if (parser.isSet(secretOption)) {
        QFile file(parser.value(secretOption));
        // Trimmed because text files usually end in a line break, which would otherwise become
        // part of the secret. A file that cannot be opened and one with only white space both
        // count as no secret.
        const QByteArray secret =
            file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
        if (secret.isEmpty()) {
            std::fprintf(stderr, "varnel-devserver: unable to read a secret from %s\n",
                         qPrintable(parser.value(secretOption)));
            return 2;
        }
        server.realtime().setAppSecret(secret);
    }
    if (server.start(quint16(port)) == 0) {
        std::fprintf(stderr, "varnel-devserver: unable to listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    // Printed once the server listens, so a script can wait for this line and learn the address
    // from it, which it needs with --port 0.
    std::printf("%s\n", server.baseUrl().toUtf8().constData());
    // Output to a pipe is usually held back in a buffer, and as the program keeps running, a
    // waiting script would not see the line without this.
    std::fflush(stdout);
    return app.exec();
}
