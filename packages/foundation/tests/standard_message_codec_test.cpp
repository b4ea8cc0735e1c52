/*
 * Tests the message codec used on the host channel. Values must survive an encode and decode round
 * trip with their exact type, encode to fixed expected bytes, and throw CodecError when the input
 * is malformed. NavigationModeCodec handles the standard values plus navigation modes. The plain
 * StandardMessageCodec has to reject navigation modes in both directions. Integers are written as
 * 64-bit, and a 32-bit integer sent by the host decodes as a 64-bit one.
 */
#include <QTest>

#include "services/navigation_mode.h"
#include "services/navigation_mode_codec.h"
#include "services/standard_message_codec.h"

using namespace nrvn;

namespace {
QByteArray hex(const char* text) { return QByteArray::fromHex(text); }
}  // namespace

class StandardMessageCodecTest : public QObject {
    Q_OBJECT
private slots:
    void valuesSurviveARoundTrip_data() {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("true") << QVariant(true);
        QTest::newRow("false") << QVariant(false);
        QTest::newRow("zero") << QVariant(qint64(0));
        QTest::newRow("negative") << QVariant(qint64(-42));
        QTest::newRow("beyond int32") << QVariant(qint64(1) << 40);
        // int64 min has no positive counterpart, so this row shows that the sign survives across
        // the full 64-bit width.
        QTest::newRow("int64 min") << QVariant(std::numeric_limits<qint64>::min());
        QTest::newRow("double") << QVariant(2.5);
        QTest::newRow("empty string") << QVariant(QString(""));
        QTest::newRow("unicode string") << QVariant(QStringLiteral("हिन्दी 中文 ✅"));
        // The 253, 254 and 70000 character strings sit on either side of the points where the size
        // prefix needs more than one byte.
        QTest::newRow("253-byte string") << QVariant(QString(253, QLatin1Char('a')));
        QTest::newRow("254-byte string") << QVariant(QString(254, QLatin1Char('a')));
        QTest::newRow("70000-byte string") << QVariant(QString(70000, QLatin1Char('a')));
        QTest::newRow("bytes") << QVariant(QByteArray("\x00\x01\xff", 3));
        // Null entries inside lists and maps have to come back as null QVariants rather than being
        // dropped.
        QTest::newRow("nested list") << QVariant(QVariantList{qint64(1), QVariant(), QVariantList{QStringLiteral("x"), 0.25}});
        QTest::newRow("map") << QVariant(QVariantMap{{"code", QStringLiteral("e")}, {"n", qint64(3)}, {"none", QVariant()}});
        QTest::newRow("mode in list")
            << QVariant(QVariantList{QVariant::fromValue(NavigationMode::gesture), QVariant::fromValue(NavigationMode::threeButton)});
    }
    void valuesSurviveARoundTrip() {
        QFETCH(QVariant, value);
        const NavigationModeCodec& codec = NavigationModeCodec::instance();
        const QVariant decoded = codec.decodeMessage(codec.encodeMessage(value));
        // The type is checked first because QVariant equality compares numbers across types, so a
        // qint64 1 would still equal an int 1.
        QCOMPARE(decoded.metaType(), value.metaType());
        QCOMPARE(decoded, value);
    }

    void encodingIsTheStandardOne_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QByteArray>("bytes");
        // A null message encodes to no bytes at all, while a null inside a list still takes up an
        // entry.
        QTest::newRow("null message is no bytes") << QVariant() << QByteArray();
        QTest::newRow("null in a list") << QVariant(QVariantList{QVariant()}) << hex("0c0100");
        // A plain int is widened on encoding, so it would come back as qint64; this is why the
        // round-trip rows use qint64.
        QTest::newRow("int is written as int64") << QVariant(int(1)) << hex("040100000000000000");
        QTest::newRow("negative int64") << QVariant(qint64(-2)) << hex("04feffffffffffffff");
        QTest::newRow("string") << QVariant(QStringLiteral("é")) << hex("0702c3a9");
        // Padding comes before the double so that the double starts on an 8-byte boundary of the
        // whole message.
        QTest::newRow("double is 8-aligned") << QVariant(QVariantList{1.0})
                                             << hex("0c0106" "0000000000" "000000000000f03f");
        QTest::newRow("long size") << QVariant(QString(300, QLatin1Char('a')))
                                   << hex("07fe2c01") + QByteArray(300, 'a');
        QTest::newRow("map") << QVariant(QVariantMap{{"a", true}}) << hex("0d01070161" "01");
        QTest::newRow("navigation mode") << QVariant::fromValue(NavigationMode::twoButton)
                                         << hex("81040100000000000000");
        QTest::newRow("mode in reply list") << QVariant(QVariantList{QVariant::fromValue(NavigationMode::gesture)})
                                            << hex("0c0181040200000000000000");
    }
    void encodingIsTheStandardOne() {
        QFETCH(QVariant, value);
        QFETCH(QByteArray, bytes);
        QCOMPARE(NavigationModeCodec::instance().encodeMessage(value).toHex(), bytes.toHex());
    }

    void int32FromTheHostReadsAsInt64() {
        // The host can send a 32-bit integer; it is read with its sign into a qint64, so all ones
        // reads as -1.
        const QVariant value = StandardMessageCodec().decodeMessage(hex("03ffffffff"));
        QCOMPARE(value.typeId(), QMetaType::LongLong);
        QCOMPARE(value.toLongLong(), -1);
    }

    void malformedMessagesFail_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("truncated int64") << hex("040100");
        QTest::newRow("string shorter than its size") << hex("0705616263");
        QTest::newRow("list shorter than its size") << hex("0c0200");
        QTest::newRow("unknown type") << hex("7f");
        // A complete value followed by leftover bytes is rejected rather than having the extra
        // bytes ignored.
        QTest::newRow("bytes after the value") << hex("0000");
        // A mode index past the last NavigationMode value fails instead of producing an invalid
        // enum.
        QTest::newRow("mode index out of range") << hex("81040300000000000000");
        QTest::newRow("mode index not an integer") << hex("81070131");
    }
    void malformedMessagesFail() {
        QFETCH(QByteArray, bytes);
        QVERIFY_THROWS_EXCEPTION(CodecError, NavigationModeCodec::instance().decodeMessage(bytes));
    }

    void theStandardCodecKnowsNoNavigationMode() {
        // The base codec does not know the mode type, so it throws both when decoding it and when
        // encoding it.
        QVERIFY_THROWS_EXCEPTION(CodecError, StandardMessageCodec().decodeMessage(hex("81040100000000000000")));
        QVERIFY_THROWS_EXCEPTION(CodecError,
                                 StandardMessageCodec().encodeMessage(QVariant::fromValue(NavigationMode::gesture)));
    }
};

QTEST_GUILESS_MAIN(StandardMessageCodecTest)
#include "standard_message_codec_test.moc"
