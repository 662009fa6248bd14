// The editor as a process, as a user meets it: started in a game folder, its
// window shown on a remote screen (Qt's VNC platform, the one platform that
// takes a mouse and a keyboard from outside the process), Cancel clicked with
// the mouse or pressed as Escape, and the exit status read; started where
// there is no game, its message and the question where the game is are
// answered with Enter. Every wait is bounded, so an editor that never
// shows its window fails the test.

#include "support/editor_support.h"
#include "support/synthetic_exe.h"

#include "physfile/physfile.h"
#include "ui/appinfo.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QLibraryInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <optional>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace vantrel;
using namespace vantrel::test;

namespace {

constexpr int kWaitMs = 30000;
constexpr quint32 kEscapeKeysym = 0xff1b;
constexpr quint32 kReturnKeysym = 0xff0d;

// A client of the remote framebuffer protocol, version 3.3, as far as the
// tests need it: the whole screen as an image, a mouse click and a key.
class RemoteScreen {
public:
    // Connects and shakes hands; retries until the server listens.
    bool connectTo(quint16 port, const QDeadlineTimer& deadline) {
        while (!deadline.hasExpired()) {
            m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
            if (m_socket.waitForConnected(1000)) {
                return handshake(deadline);
            }
            m_socket.abort();
            QThread::msleep(100);
        }
        return false;
    }

    std::optional<QImage> grab(const QDeadlineTimer& deadline) {
        QByteArray request(10, '\0');
        request[0] = 3; // FramebufferUpdateRequest, not incremental
        qToBigEndian<quint16>(quint16(m_size.width()), request.data() + 6);
        qToBigEndian<quint16>(quint16(m_size.height()), request.data() + 8);
        send(request);
        QImage image(m_size, QImage::Format_RGB32);
        image.fill(Qt::black);
        for (;;) {
            const std::optional<QByteArray> type = read(1, deadline);
            if (!type) {
                return std::nullopt;
            }
            if (type->at(0) == 0) { // FramebufferUpdate
                return readRectangles(image, deadline) ? std::optional(image) : std::nullopt;
            }
            if (!skipMessage(type->at(0), deadline)) {
                return std::nullopt;
            }
        }
    }

    void click(QPoint at) {
        pointer(at, 0);
        pointer(at, 1);
        pointer(at, 0);
    }

    void pressKey(quint32 keysym) {
        for (char down : {1, 0}) {
            QByteArray event(8, '\0');
            event[0] = 4; // KeyEvent
            event[1] = down;
            qToBigEndian<quint32>(keysym, event.data() + 4);
            send(event);
        }
    }

private:
    bool handshake(const QDeadlineTimer& deadline) {
        const std::optional<QByteArray> version = read(12, deadline);
        if (!version || !version->startsWith("RFB ")) {
            return false;
        }
        send("RFB 003.003\n");
        const std::optional<QByteArray> security = read(4, deadline);
        if (!security || qFromBigEndian<quint32>(security->constData()) != 1) { // None
            return false;
        }
        send(QByteArray(1, '\1')); // ClientInit: shared
        const std::optional<QByteArray> init = read(24, deadline);
        if (!init) {
            return false;
        }
        m_size = QSize(qFromBigEndian<quint16>(init->constData()),
                       qFromBigEndian<quint16>(init->constData() + 2));
        if (!read(qFromBigEndian<quint32>(init->constData() + 20), deadline)) { // the name
            return false;
        }
        // SetPixelFormat: 32 bits, true colour, little-endian 0x00RRGGBB, as
        // QImage::Format_RGB32 holds it; then SetEncodings: raw only.
        QByteArray format(20, '\0');
        const char pixel[] = {32, 24, 0, 1, 0, char(255), 0, char(255), 0, char(255), 16, 8, 0};
        std::copy(std::begin(pixel), std::end(pixel), format.begin() + 4);
        send(format);
        send(QByteArray("\x02\x00\x00\x01\x00\x00\x00\x00", 8));
        return true;
    }

    bool readRectangles(QImage& image, const QDeadlineTimer& deadline) {
        const std::optional<QByteArray> header = read(3, deadline);
        if (!header) {
            return false;
        }
        for (int n = qFromBigEndian<quint16>(header->constData() + 1); n > 0; --n) {
            const std::optional<QByteArray> rect = read(12, deadline);
            if (!rect || qFromBigEndian<qint32>(rect->constData() + 8) != 0) { // raw
                return false;
            }
            const int x = qFromBigEndian<quint16>(rect->constData());
            const int y = qFromBigEndian<quint16>(rect->constData() + 2);
            const int width = qFromBigEndian<quint16>(rect->constData() + 4);
            const int height = qFromBigEndian<quint16>(rect->constData() + 6);
            const std::optional<QByteArray> pixels = read(qint64(width) * height * 4, deadline);
            if (!pixels) {
                return false;
            }
            for (int row = 0; row < height; ++row) {
                std::memcpy(image.scanLine(y + row) + x * 4,
                            pixels->constData() + qsizetype(row) * width * 4, size_t(width) * 4);
            }
        }
        return true;
    }

    // The server's other messages: colour map, bell, cut text.
    bool skipMessage(char type, const QDeadlineTimer& deadline) {
        if (type == 1) {
            const std::optional<QByteArray> header = read(5, deadline);
            return header && read(6 * qFromBigEndian<quint16>(header->constData() + 3), deadline);
        }
        if (type == 3) {
            const std::optional<QByteArray> header = read(7, deadline);
            return header && read(qFromBigEndian<quint32>(header->constData() + 3), deadline);
        }
        return type == 2;
    }

    void pointer(QPoint at, char buttons) {
        QByteArray event(6, '\0');
        event[0] = 5; // PointerEvent
        event[1] = buttons;
        qToBigEndian<quint16>(quint16(at.x()), event.data() + 2);
        qToBigEndian<quint16>(quint16(at.y()), event.data() + 4);
        send(event);
    }

    void send(const QByteArray& bytes) {
        m_socket.write(bytes);
        m_socket.waitForBytesWritten(1000);
    }

    std::optional<QByteArray> read(qint64 count, const QDeadlineTimer& deadline) {
        QByteArray bytes;
        while (bytes.size() < count) {
            if (m_socket.bytesAvailable() == 0) {
                if (deadline.hasExpired() || m_socket.state() != QAbstractSocket::ConnectedState) {
                    return std::nullopt;
                }
                m_socket.waitForReadyRead(100);
                continue;
            }
            bytes += m_socket.read(count - bytes.size());
        }
        return bytes;
    }

    QTcpSocket m_socket;
    QSize m_size;
};

// The window, undecorated: the area of the colour that covers most of the
// screen apart from black, the window's background. (The screen buffer may
// hold stray bytes where nothing was drawn.)
struct Window {
    QRect area;
    QRgb background = 0;
};

std::optional<Window> windowOn(const QImage& screen) {
    QHash<QRgb, qint64> counts;
    for (int y = 0; y < screen.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
        for (int x = 0; x < screen.width(); ++x) {
            ++counts[line[x] | 0xff000000];
        }
    }
    counts.remove(qRgb(0, 0, 0));
    const auto mostCommon = std::max_element(counts.cbegin(), counts.cend());
    if (mostCommon == counts.cend() ||
        *mostCommon * 10 < qint64(screen.width()) * screen.height()) {
        return std::nullopt;
    }
    Window window;
    window.background = mostCommon.key();
    for (int y = 0; y < screen.height(); ++y) {
        for (int x = 0; x < screen.width(); ++x) {
            if ((screen.pixel(x, y) | 0xff000000) == window.background) {
                window.area |= QRect(x, y, 1, 1);
            }
        }
    }
    return window;
}

// A point inside the Cancel button, the first in the column of buttons at
// the window's right edge: the first row from the top that differs from the
// window's background near that edge is the button's top border.
std::optional<QPoint> cancelButtonIn(const QImage& screen, const Window& window) {
    const QRect& area = window.area;
    for (int y = area.top(); y < area.center().y(); ++y) {
        for (int x = area.right(); x > area.right() - 30; --x) {
            if ((screen.pixel(x, y) | 0xff000000) != window.background) {
                return QPoint(x - 10, y + 8);
            }
        }
    }
    return std::nullopt;
}

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool hasVncPlatform() {
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                         QStringLiteral("/platforms"));
    return !platforms.entryList({QStringLiteral("*qvnc*")}, QDir::Files).isEmpty();
}

// The built editor, started in the current directory on a remote screen,
// its settings in a scratch folder of its own, and so its home unless one
// is given.
class EditorProcess {
public:
    explicit EditorProcess(const QString& home = {})
        : m_port(freePort()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
        environment.insert(QStringLiteral("HOME"), home.isEmpty() ? m_scratch.path() : home);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                           QStringLiteral("vnc:size=1024x768:port=%1").arg(m_port));
        // Qt's VNC platform keeps its screen buffers to the end of the
        // process; in a build with LeakSanitizer they would fail every run.
        // Every other leak is still reported.
        const QString suppressions = m_scratch.filePath(QStringLiteral("lsan.supp"));
        writeAll(suppressions, "leak:libqvnc.so\n");
        const QString lsan = environment.value(QStringLiteral("LSAN_OPTIONS"));
        environment.insert(QStringLiteral("LSAN_OPTIONS"),
                           (lsan.isEmpty() ? QString() : lsan + QLatin1Char(':')) +
                               QStringLiteral("suppressions=") + suppressions);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    bool start(const QStringList& arguments = {}) {
        m_process.start(QStringLiteral(VANTREL_EDITOR_PATH), arguments);
        return m_process.waitForStarted(kWaitMs);
    }
    // The game folder the editor remembers, as its settings file holds it.
    QString settingsFile() const { return configHome() + QStringLiteral("/Vantrel.ini"); }
    bool remember(const QString& gameFolder) const {
        return QDir().mkpath(configHome()) &&
               writeAll(settingsFile(), "[General]\ngameFolder=" + gameFolder.toUtf8() + "\n");
    }
    ~EditorProcess() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    EditorProcess(const EditorProcess&) = delete;
    EditorProcess& operator=(const EditorProcess&) = delete;

    quint16 port() const { return m_port; }
    // Where the editor keeps its settings file.
    QString configHome() const { return m_scratch.filePath(QStringLiteral("config")); }
    QProcess& process() { return m_process; }

private:
    QTemporaryDir m_scratch;
    quint16 m_port;
    QProcess m_process;
};

// The screen once the window stands on it: two grabs in a row that agree.
std::optional<QImage> waitForWindow(RemoteScreen& screen, const QDeadlineTimer& deadline) {
    std::optional<QImage> previous;
    while (!deadline.hasExpired()) {
        std::optional<QImage> now = screen.grab(deadline);
        if (!now) {
            return std::nullopt;
        }
        if (windowOn(*now) && previous && *previous == *now) {
            return now;
        }
        previous = std::move(now);
        QThread::msleep(200);
    }
    return std::nullopt;
}

// The screen once something stands on it, however small (a message box):
// two grabs in a row that agree and are not all black.
std::optional<QImage> waitForStillScreen(RemoteScreen& screen, const QDeadlineTimer& deadline) {
    std::optional<QImage> previous;
    while (!deadline.hasExpired()) {
        std::optional<QImage> now = screen.grab(deadline);
        if (!now) {
            return std::nullopt;
        }
        QImage black(now->size(), now->format());
        black.fill(Qt::black);
        if (*now != black && previous && *previous == *now) {
            return now;
        }
        previous = std::move(now);
        QThread::msleep(200);
    }
    return std::nullopt;
}

qint64 differingPixels(const QImage& one, const QImage& other) {
    qint64 count = 0;
    for (int y = 0; y < std::min(one.height(), other.height()); ++y) {
        for (int x = 0; x < std::min(one.width(), other.width()); ++x) {
            count += (one.pixel(x, y) | 0xff000000) != (other.pixel(x, y) | 0xff000000);
        }
    }
    return count;
}

} // namespace

class ProcessTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        if (!hasVncPlatform()) {
            QSKIP("Qt's VNC platform plugin is not installed");
        }
    }
    void cancelEndsTheProcessWithStatusZero_data();
    void cancelEndsTheProcessWithStatusZero();
    void startedWhereNoGameIsAsksForTheGameFolder();
    void startedOnAFileShowsItsValues_data();
    void startedOnAFileShowsItsValues();
};

void ProcessTest::cancelEndsTheProcessWithStatusZero_data() {
    QTest::addColumn<bool>("byKey");
    QTest::addColumn<bool>("pipeAsHelpPage");
    QTest::newRow("Cancel clicked") << false << false;
    QTest::newRow("Escape pressed") << true << false;
#ifdef Q_OS_UNIX
    // Nothing ever writes to the pipe: a start-up that opened it would wait
    // for ever, and no window would come.
    QTest::newRow("a pipe named as the help page") << false << true;
#endif
}

void ProcessTest::cancelEndsTheProcessWithStatusZero() {
    QFETCH(bool, byKey);
    QFETCH(bool, pipeAsHelpPage);
    GameDir game;
    game.writeExe(factorySet().records());
#ifdef Q_OS_UNIX
    if (pipeAsHelpPage) {
        QCOMPARE(::mkfifo(QFile::encodeName(game.path(ui::kHelpFileName)).constData(), 0600), 0);
    }
#endif
    EditorProcess editor;
    QVERIFY2(editor.start(), qPrintable(editor.process().errorString()));
    const QDeadlineTimer deadline(kWaitMs);
    RemoteScreen screen;
    QVERIFY2(screen.connectTo(editor.port(), deadline),
             "the editor's screen does not answer: the start-up does not end");
    const std::optional<QImage> shown = waitForWindow(screen, deadline);
    QVERIFY2(shown, "no window within the time allowed: the start-up does not end");
    if (byKey) {
        screen.pressKey(kEscapeKeysym);
    } else {
        const std::optional<QPoint> cancel = cancelButtonIn(*shown, *windowOn(*shown));
        QVERIFY2(cancel, "no button at the window's top right");
        screen.click(*cancel);
    }
    QVERIFY2(editor.process().waitForFinished(kWaitMs), "the editor did not end");
    QCOMPARE(editor.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(editor.process().exitCode(), 0);
}

// Started in a folder without gp3.exe, with nothing remembered: the
// message, then the folder dialog, opening at the home folder (named here
// in a roundabout way); Enter takes it, and the editor, now in that
// folder, remembers it by its plain name and shows its window. Escape ends
// it.
void ProcessTest::startedWhereNoGameIsAsksForTheGameFolder() {
    GameDir nowhere;
    QTemporaryDir game;
    QVERIFY(SyntheticExe()
                .putStoredValues(factorySet().records())
                .writeTo(game.filePath(QStringLiteral("gp3.exe"))));
    const QString gameFolder = QDir(game.path()).absolutePath();
    const QString roundabout =
        gameFolder + QStringLiteral("/../") + QFileInfo(gameFolder).fileName();
    EditorProcess editor(roundabout);
    QVERIFY2(editor.start(), qPrintable(editor.process().errorString()));
    const QDeadlineTimer deadline(kWaitMs);
    RemoteScreen screen;
    QVERIFY(screen.connectTo(editor.port(), deadline));
    // The message, then the dialog: each is dismissed by Enter once it stands.
    for (int shown = 0; shown < 2; ++shown) {
        const std::optional<QImage> before = waitForStillScreen(screen, deadline);
        QVERIFY2(before, "no message or dialog within the time allowed");
        screen.pressKey(kReturnKeysym);
        while (!deadline.hasExpired()) {
            const std::optional<QImage> now = screen.grab(deadline);
            QVERIFY(now);
            if (*now != *before) {
                break;
            }
            QThread::msleep(100);
        }
    }
    const QByteArray remembered = "gameFolder=" + gameFolder.toUtf8() + "\n";
    while (!deadline.hasExpired() && !readAll(editor.settingsFile()).contains(remembered)) {
        QThread::msleep(100);
    }
    QVERIFY2(readAll(editor.settingsFile()).contains(remembered),
             readAll(editor.settingsFile()).constData());
    QVERIFY(waitForWindow(screen, deadline));
    screen.pressKey(kEscapeKeysym);
    QVERIFY2(editor.process().waitForFinished(kWaitMs), "the editor did not end");
    QCOMPARE(editor.process().exitCode(), 0);
}

// Started from a folder without gp3.exe on a file named from there, as a
// double-click starts it: the window comes at once, with no message or
// question in front of it, and shows the file's values, not the game's
// alone; Escape ends it, and neither the game nor the file has changed.
void ProcessTest::startedOnAFileShowsItsValues_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("gameDirGiven");
    ParameterSet tuned = factorySet();
    tuned.chassis.m_mass = 590.125;
    tuned.chassis.m_downforceCoef = 4321;
    tuned.chassis.m_inertiaX = 123.25;
    const QByteArray pack(R"({"mass": 590.125, "downforceCoef": 4321, "inertiaX": 123.25})");
    for (const bool gameDirGiven : {false, true}) {
        const char* game = gameDirGiven ? "game directory given" : "game remembered";
        QTest::addRow("physics file, %s", game)
            << QStringLiteral("Monza setup.qvp") << encodePhysicsFile(tuned.records())
            << gameDirGiven;
        QTest::addRow("pack, %s", game)
            << QStringLiteral("Monza setup.json") << pack << gameDirGiven;
    }
}

void ProcessTest::startedOnAFileShowsItsValues() {
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(bool, gameDirGiven);
    GameDir nowhere;
    QTemporaryDir game;
    const QString exe = game.filePath(QStringLiteral("gp3.exe"));
    QVERIFY(SyntheticExe().putStoredValues(factorySet().records()).writeTo(exe));
    const QByteArray exeBefore = readAll(exe);
    QTemporaryDir setups;
    const QString file = setups.filePath(fileName);
    QVERIFY(writeAll(file, content));
    const QString fromHere = QDir::current().relativeFilePath(file);
    const QStringList gameDir = gameDirGiven ? QStringList{game.path()} : QStringList();
    std::optional<QImage> shown[2];
    for (const QStringList& arguments : {gameDir, gameDir + QStringList{fromHere}}) {
        EditorProcess editor;
        QVERIFY(gameDirGiven || editor.remember(game.path()));
        QVERIFY2(editor.start(arguments), qPrintable(editor.process().errorString()));
        const QDeadlineTimer deadline(kWaitMs);
        RemoteScreen screen;
        QVERIFY(screen.connectTo(editor.port(), deadline));
        std::optional<QImage>& window = shown[arguments.size() - gameDir.size()];
        window = waitForWindow(screen, deadline);
        QVERIFY2(window, "no window within the time allowed: a message stands in front of it");
        screen.pressKey(kEscapeKeysym);
        QVERIFY2(editor.process().waitForFinished(kWaitMs), "the editor did not end");
        QCOMPARE(editor.process().exitCode(), 0);
    }
    // Three edits of the first page show other numbers: far more than the
    // few pixels a blinking cursor changes.
    QVERIFY2(differingPixels(*shown[0], *shown[1]) > 100, "the file's values are not shown");
    QVERIFY(readAll(exe) == exeBefore);
    QVERIFY(readAll(file) == content);
    QCOMPARE(QDir(game.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"gp3.exe"});
}

QTEST_GUILESS_MAIN(ProcessTest)
#include "process_test.moc"
