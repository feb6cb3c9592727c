// Helpers behind the shared components: colours, phone display, initials,
// rating badges.

#include <QtTest>

#include "widgets/helpers.h"
#include "widgets/notices.h"

// Checks small text and colour helpers against tables of inputs and expected results. Qt Test
// calls a slot ending in _data first, then runs its namesake once per row, where QFETCH picks up
// the columns by name; a column's name and type must therefore match the variable that fetches it.
// The rows share no state, so their order is free.
class TstHelpers : public QObject {
    Q_OBJECT
private slots:
    void hexColor_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRgb>("argb");
        QTest::newRow("opaque") << "#E53935" << QRgb(0xFFE53935);
        // Eight digits carry the alpha first: 80 is the alpha and E53935 the colour. Six digits
        // come out with alpha FF.
        QTest::newRow("with alpha") << "80E53935" << QRgb(0x80E53935);
        QTest::newRow("spaces and hashes") << " ##e53935 " << QRgb(0xFFE53935);
        // Text that is not hex digits, and empty text below, must both give the same opaque
        // fallback colour.
        QTest::newRow("word") << "red" << QRgb(0xFF29C8FF);
        QTest::newRow("empty") << "" << QRgb(0xFF29C8FF);
    }
    void hexColor() {
        QFETCH(QString, text);
        QFETCH(QRgb, argb);
        // The leading :: is needed because this slot has the helper's name and would hide it.
        QCOMPARE(::hexColor(text).rgba(), argb);
    }

    void prettyPhone_data() {
        QTest::addColumn<QString>("digits");
        QTest::addColumn<QString>("shown");
        QTest::newRow("Panama") << "50760001234"
                                << "+507 6000-1234";
        // Same 507 prefix but one digit too many for the 3-4-4 grouping, so only the plus is
        // added.
        QTest::newRow("12 digits") << "507600012345"
                                   << "+507600012345";
        QTest::newRow("other country") << "34600111222"
                                       << "+34600111222";
    }
    void prettyPhone() {
        QFETCH(QString, digits);
        QFETCH(QString, shown);
        QCOMPARE(::prettyPhone(digits), shown);
    }

    void initials_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::newRow("two words, extra spaces") << "  canal   uno  deportes "
                                                 << "CU";
        QTest::newRow("one word") << "tve"
                                  << "T";
        QTest::newRow("blank") << "   "
                               << "?";
        // Upper-casing must work beyond ASCII.
        QTest::newRow("accent") << "ñu éxito"
                                << "ÑÉ";
    }
    void initials() {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QCOMPARE(initialsOf(name), initials);
    }

    void ratingBadge_data() {
        QTest::addColumn<QString>("rating");
        QTest::addColumn<QString>("badge");
        QTest::newRow("zero") << "0"
                              << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("N/A") << "N/A"
                             << "";
        QTest::newRow("7.456") << "7.456"
                               << "7.5";
        QTest::newRow("8") << "8"
                           << "8.0";
        // A whole 8 gains a decimal, but 10 stays without one.
        QTest::newRow("10") << "10"
                            << "10";
    }
    void ratingBadge() {
        QFETCH(QString, rating);
        QFETCH(QString, badge);
        QCOMPARE(::ratingBadge(rating), badge);
    }

    void whatsAppLink() {
        // Compared fully encoded, so each UTF-8 byte shows: é becomes %C3%A9.
        QCOMPARE(whatsAppUrl("50760001234", "Hola, ¿qué tal?").toString(QUrl::FullyEncoded),
                 QStringLiteral("https://wa.me/50760001234?text=Hola%2C%20%C2%BFqu%C3%A9%20tal%3F"));
    }
};

QTEST_GUILESS_MAIN(TstHelpers)
#include "tst_helpers.moc"
