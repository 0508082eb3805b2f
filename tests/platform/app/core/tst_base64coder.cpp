/*
 * Compares the Base64 form of texts with fixed strings, one data row at a time, covering padding,
 * line breaks and characters outside ASCII.
 */
#include <QTest>

#include "Base64Coder.h"

class TestBase64Coder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void toBase64_data();
    void toBase64();
};

void TestBase64Coder::toBase64_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("one byte, two pads") << "f"
                                        << "Zg==";
    QTest::newRow("two bytes, one pad") << "fo"
                                        << "Zm8=";
    QTest::newRow("three bytes, no pad") << "foo"
                                         << "Zm9v";
    QTest::newRow("CJK as UTF-8") << "中"
                                  << "5Lit";
    // The line breaks must be encoded as they stand: E4 B8 80, 0D 0A E4 and B8 81 0A give 5LiA,
    // DQrk and uIEK.
    QTest::newRow("table with line breaks") << "一\r\n丁\n"
                                            << "5LiADQrkuIEK";
    // One character held as two UTF-16 units must become the four bytes F0 A0 80 80, hence two
    // pads.
    QTest::newRow("supplementary plane") << QString::fromUcs4(U"𠀀") << "8KCAgA==";
    QTest::newRow("uses + and /") << "~~~???"
                                  << "fn5+Pz8/";
}

void TestBase64Coder::toBase64() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(Base64Coder::toBase64(text), expected);
    // Decoding with Qt checks the expected string itself, independently of the coder.
    QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(expected.toLatin1())), text);
}

QTEST_GUILESS_MAIN(TestBase64Coder)
#include "tst_base64coder.moc"
