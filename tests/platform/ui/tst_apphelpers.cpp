/*
 * Checks small static helpers, mostly as tables of inputs and expected results: hex colour text
 * both ways, pixels to centimetres, the machine's id, the client version, and the title bar
 * buttons and placing of a window. The window tests work on real widgets and compute the expected
 * frame from the screen they run on, so they hold for different screen sizes.
 */
#include <QRegularExpression>
#include <QtTest>

#include "ApplicationManager.h"
#include "ColorHex.h"
#include "Machine.h"
#include "UnitConverter.h"
#include "WindowManager.h"

// The small helpers of the maker's libraries: colour text, units, machine id, version, windows.
class TestAppHelpers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void colorText_data();
    void colorText();
    void colorRoundTrip();
    void pxToCm_data();
    void pxToCm();
    void hardwareUuidIsStableAndWellFormed();
    void clientVersion();
    void titleBarButtons_data();
    void titleBarButtons();
    void frameOnScreen();
};

void TestAppHelpers::colorText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("color");
    QTest::newRow("#RRGGBB") << "#FF8000" << QColor(255, 128, 0);
    QTest::newRow("lower case") << "#ff8000" << QColor(255, 128, 0);
    QTest::newRow("no hash") << "FF8000" << QColor(255, 128, 0);
    // Each digit is doubled: F80 stands for FF8800, which is 255, 136, 0.
    QTest::newRow("#RGB") << "#F80" << QColor(255, 136, 0);
    // Alpha comes last, 80 being 128, whereas QColor's own eight-digit text puts it first.
    QTest::newRow("#RRGGBBAA") << "#FF800080" << QColor(255, 128, 0, 128);
    QTest::newRow("empty is black") << "" << QColor(0, 0, 0);
    // QColor itself knows this name, so the text cannot simply be handed to its constructor.
    QTest::newRow("name is black") << "red" << QColor(0, 0, 0);
    QTest::newRow("bad digit is black") << "#GG0000" << QColor(0, 0, 0);
    QTest::newRow("wrong length is black") << "#12345" << QColor(0, 0, 0);
    // Unicode counts these as digits too, so a check with QChar::isDigit would let them through.
    QTest::newRow("full-width digits are black")
        << QString::fromUtf16(u"#１２３") << QColor(0, 0, 0);
}

void TestAppHelpers::colorText() {
    QFETCH(QString, text);
    QFETCH(QColor, color);
    const QColor c = ColorHex::hexString(text);
    // An invalid QColor also gives opaque black from rgba(), so without this line the rows for bad
    // text could pass with an invalid colour.
    QVERIFY(c.isValid());
    QCOMPARE(c.rgba(), color.rgba());
}

void TestAppHelpers::colorRoundTrip() {
    QCOMPARE(ColorHex::toHexString(QColor(255, 128, 0)), "#FF8000");
    QCOMPARE(ColorHex::toHexString(QColor(0x1a, 0x2b, 0x3c)), "#1A2B3C");
    QCOMPARE(ColorHex::toHexString(QColor()), "#000000");
    QCOMPARE(ColorHex::toHexString(ColorHex::hexString("#1a2b3c")), "#1A2B3C");
    // hexString answers black for bad text, so isHexColor is what tells bad text from a real
    // black. Three digits pass without the hash, four do not.
    QVERIFY(ColorHex::isHexColor("#abc"));
    QVERIFY(!ColorHex::isHexColor("abcd"));
}

// The scale is 72 px to an inch of 2.54 cm: 20 / 72 * 2.54 = 0.7056, shown as 0.71.
void TestAppHelpers::pxToCm_data() {
    QTest::addColumn<float>("px");
    QTest::addColumn<QString>("cm");
    QTest::newRow("20 px") << 20.0f << "0.71";
    QTest::newRow("72 px is an inch") << 72.0f << "2.54";
    QTest::newRow("36 px") << 36.0f << "1.27";
    QTest::newRow("A4 width") << 595.28f << "21.00";
    QTest::newRow("negative") << -72.0f << "-2.54";
}

void TestAppHelpers::pxToCm() {
    QFETCH(float, px);
    QFETCH(QString, cm);
    // Comparing the text with two decimals hides float rounding: 595.28 px comes to about 21.0002
    // cm and reads 21.00.
    QCOMPARE(QString::asprintf("%.2f", UnitConverter::px2Cm(px)), cm);
}

void TestAppHelpers::hardwareUuidIsStableAndWellFormed() {
    const QString id = Machine::getHardwareUUID();
    static const QRegularExpression shape(
        "^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    QVERIFY2(shape.match(id).hasMatch(), qPrintable(id));
    // A second call must give the same id, so it cannot be made up afresh each time.
    QCOMPARE(Machine::getHardwareUUID(), id);
}

void TestAppHelpers::clientVersion() {
    QCOMPARE(ApplicationManager::getClientVersion(false), "1.0.0");
    // The build part may differ from build to build, so only the beginning is compared.
    QVERIFY(ApplicationManager::getClientVersion(true).startsWith("1.0.0 (build "));
}

void TestAppHelpers::titleBarButtons_data() {
    QTest::addColumn<bool>("min");
    QTest::addColumn<bool>("zoom");
    QTest::addColumn<bool>("close");
    QTest::newRow("close only") << false << false << true;
    QTest::newRow("all") << true << true << true;
    QTest::newRow("none") << false << false << false;
}

void TestAppHelpers::titleBarButtons() {
    QFETCH(bool, min);
    QFETCH(bool, zoom);
    QFETCH(bool, close);
    QWidget w;
    // Shown before the change on purpose: Qt hides a visible widget when its window flags are set,
    // so the helper has to show it again for the last check to hold.
    w.show();
    WindowManager::setWindowStandardButtonVisible(&w, min, zoom, close);
    QCOMPARE(w.windowFlags().testFlag(Qt::WindowMinimizeButtonHint), min);
    QCOMPARE(w.windowFlags().testFlag(Qt::WindowMaximizeButtonHint), zoom);
    QCOMPARE(w.windowFlags().testFlag(Qt::WindowCloseButtonHint), close);
    QVERIFY(w.isVisible());  // changing the buttons does not hide the window
}

// The sizes are percentages of the available area. With the last two arguments true the window is
// centred: an area 1000 wide at x 0 gives a width of 800 and x = (1000 - 800) / 2 = 100.
void TestAppHelpers::frameOnScreen() {
    QWidget w;
    WindowManager::setWindowFrameOffsetScreen(&w, 80, 80, 0, 0, true, true);
    const QRect area = w.screen()->availableGeometry();
    QCOMPARE(w.width(), qRound(area.width() * 0.8));
    QCOMPARE(w.height(), qRound(area.height() * 0.8));
    QCOMPARE(w.x(), area.x() + (area.width() - w.width()) / 2);
    QCOMPARE(w.y(), area.y() + (area.height() - w.height()) / 2);
    // With both false the offsets count from the right and top edges: in the same area the width
    // is 500 and x = 1000 - 500 - 10 = 490, while y is 20 below the top.
    WindowManager::setWindowFrameOffsetScreen(&w, 50, 50, 10, 20, false, false);
    QCOMPARE(w.x(), area.x() + area.width() - w.width() - 10);
    QCOMPARE(w.y(), area.y() + 20);
}

QTEST_MAIN(TestAppHelpers)
#include "tst_apphelpers.moc"
