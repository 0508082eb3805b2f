/*
 * Pins both directions of UnicodeCharacterConverter: text to a list of hex codes, and such a list
 * back to text. Going out, line breaks only separate and give no entry. Coming back, prefixes and
 * blanks are tolerated, and a code that cannot be read shows as U+FFFD at its place instead of
 * being dropped. The round trip joins the two directions.
 */
#include <QTest>

#include "UnicodeCharacterConverter.h"

using C = UnicodeCharacterConverter;

class TestUnicodeCharacterConverter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void characters2HexUnicodes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("empty gives no entry") << QString() << QStringList();
        QTest::newRow("BMP ideograph") << u"一"_qs << QStringList{"4E00"};
        QTest::newRow("at least four digits") << u"A"_qs << QStringList{"0041"};
        // The UTF-16 pair D840 DC00 has to be joined into one code, not listed as two.
        QTest::newRow("Extension B is one character") << u"𠀀"_qs << QStringList{"20000"};
        QTest::newRow("last code point")
            << QString::fromUcs4(U"\U0010FFFF") << QStringList{"10FFFF"};
        QTest::newRow("space and tab are entries") << u" \t"_qs << QStringList{"0020", "0009"};
        // There is no empty entry between CR and LF, nor one after the last break.
        QTest::newRow("CR LF separates") << u"一\r\n二\r\n"_qs << QStringList{"4E00", "4E8C"};
        QTest::newRow("every line break separates")
            << u"a\rb\nc\u0085d\u2028e\u2029f"_qs
            << QStringList{"0061", "0062", "0063", "0064", "0065", "0066"};
        QTest::newRow("only line breaks") << u"\r\n\r\n"_qs << QStringList();
        QTest::newRow("no normalisation") << u"\uFA0E"_qs << QStringList{"FA0E"};
        QTest::newRow("repeats kept in order")
            << u"二一二"_qs << QStringList{"4E8C", "4E00", "4E8C"};
        // A high surrogate without a partner is listed under its own value, and the letter after
        // it is not swallowed.
        QTest::newRow("lone surrogate stays an entry")
            << QString(QChar(0xD800)) + QLatin1String("a") << QStringList{"D800", "0061"};
        QTest::newRow("upper case letters") << u"\uABCD"_qs << QStringList{"ABCD"};
    }
    void characters2HexUnicodes() {
        QFETCH(QString, text);
        QFETCH(QStringList, codes);
        QCOMPARE(C::characters2HexUnicodes(text), codes);
    }

    void hexUnicodes2Characters_data() {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("text");
        QTest::newRow("no entries") << QStringList() << QString();
        QTest::newRow("plain") << QStringList{"4E00", "0041"} << u"一A"_qs;
        QTest::newRow("Extension B") << QStringList{"20000"} << u"𠀀"_qs;
        QTest::newRow("prefix U+") << QStringList{"U+4E00"} << u"一"_qs;
        QTest::newRow("prefix u+") << QStringList{"u+4e00"} << u"一"_qs;
        QTest::newRow("prefix 0x") << QStringList{"0x4E00"} << u"一"_qs;
        QTest::newRow("prefix 0X") << QStringList{"0X4E00"} << u"一"_qs;
        // The longer prefix has to be recognised as a whole: cutting only the u would leave
        // ni4E00, which is not hex.
        QTest::newRow("prefix uni") << QStringList{"uni4E00"} << u"一"_qs;
        QTest::newRow("prefix u") << QStringList{"u20000"} << u"𠀀"_qs;
        QTest::newRow("trimmed") << QStringList{" \t4E00 "} << u"一"_qs;
        // The value counts, not the number of digits: 41 is A and 00000042 is B.
        QTest::newRow("short and padded") << QStringList{"41", "00000042"} << u"AB"_qs;
        QTest::newRow("empty entry gives nothing")
            << QStringList{"0041", "", "  ", "0042"} << u"AB"_qs;
        QTest::newRow("not hex") << QStringList{"XYZ"} << u"\uFFFD"_qs;
        QTest::newRow("prefix alone") << QStringList{"U+"} << u"\uFFFD"_qs;
        // A surrogate is not a character by itself, so the code D800 that the other direction can
        // produce does not come back as it was.
        QTest::newRow("surrogate") << QStringList{"D800"} << u"\uFFFD"_qs;
        QTest::newRow("above 10FFFF") << QStringList{"110000"} << u"\uFFFD"_qs;
        // Twenty hex digits need 80 bits, so the overflow must end as U+FFFD and not wrap round to
        // some valid code.
        QTest::newRow("huge number") << QStringList{"FFFFFFFFFFFFFFFFFFFF"} << u"\uFFFD"_qs;
        QTest::newRow("LF inside an entry separates") << QStringList{"4E00\n4E01"} << u"一丁"_qs;
        // Each piece is read by itself with its own prefix. FFFD here is a code given in the list,
        // not the sign of a bad one.
        QTest::newRow("blanks inside an entry separate")
            << QStringList{"U+4E00\t 0x4E01", "FFFD"} << u"一丁\uFFFD"_qs;
        QTest::newRow("one bad code among good ones")
            << QStringList{"4E00 ?? 4E01"} << u"一\uFFFD丁"_qs;
        QTest::newRow("damaged line shows in place")
            << QStringList{"4E00", "??", "4E01"} << u"一\uFFFD丁"_qs;
    }
    void hexUnicodes2Characters() {
        QFETCH(QStringList, codes);
        QFETCH(QString, text);
        QCOMPARE(C::hexUnicodes2Characters(codes), text);
    }

    void roundTrip_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("mixed planes")
            << u"中文𠀀𪚥 A\u3007\uFA0E"_qs + QString::fromUcs4(U"\U0010FFFD");
        QTest::newRow("Extension B block start and end")
            << QString::fromUcs4(U"\U00020000\U0002A6DF");
    }
    // Holds only for text without line breaks and lone surrogates: "一\r\n二" would come back as
    // "一二".
    void roundTrip() {
        QFETCH(QString, text);
        QCOMPARE(C::hexUnicodes2Characters(C::characters2HexUnicodes(text)), text);
    }
};

QTEST_APPLESS_MAIN(TestUnicodeCharacterConverter)
#include "tst_unicodecharacterconverter.moc"
