// The engine records: their byte layouts and the text rule of their text fields.
#include "engines/Records.h"

#include <QtTest>
#include <cstring>

using namespace vspl;

class RecordsTest : public QObject {
    Q_OBJECT
private slots:
    void layouts()
    {
        QCOMPARE(sizeof(InputInfo), 272u);
        QCOMPARE(sizeof(TagInfo), 652u);
        QCOMPARE(sizeof(MpegInfo), 56u);
        QCOMPARE(sizeof(DecodeOption), 12u);
        QCOMPARE(sizeof(EngineOption), 16u);
        QCOMPARE(sizeof(LyricsLines), 644u);
        QCOMPARE(offsetof(TagInfo, comment), 389u);
        QCOMPARE(offsetof(TagInfo, genreIndex), 520u);
        QCOMPARE(offsetof(LyricsLines, line3), 260u);
        // The settings file's order is not the record's: each key goes to its own field.
        EngineOption o{};
        o.inputSleep = 30;
        o.outputBlock = 16;
        std::int32_t words[4];
        std::memcpy(words, &o, sizeof words);
        QCOMPARE(words[1], 16);
        QCOMPARE(words[2], 30);
    }

    void storeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("year") << "1999" << 5 << QByteArray("1999 ");
        QTest::newRow("empty") << "" << 128 << QByteArray(128, ' ');
        QTest::newRow("cut") << "abcdefg" << 5 << QByteArray("abcde");
        // Five bytes of room: "ab" and a three-byte character fit, the next one does not.
        QTest::newRow("utf-8 cut") << QString::fromUtf8("ab日本") << 6 << QByteArray("ab\xE6\x97\xA5 ");
    }
    void storeText()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QByteArray, bytes);
        QByteArray field(width + 1, '#'); // one guard byte past the field
        StoreText(field.data(), static_cast<std::size_t>(width), text);
        QCOMPARE(field.left(width), bytes);
        QCOMPARE(field.at(width), '#');
    }

    void readText()
    {
        TagInfo t;
        std::memset(&t, 'x', sizeof t);
        QCOMPARE(ReadText(t.title), QString(128, 'x')); // no NUL: the whole field
        std::memcpy(t.artist, "Artist\0junk", 11);
        QCOMPARE(ReadText(t.artist), QString("Artist"));
        StoreText(t.year, "2024");
        QCOMPARE(ReadText(t.year), QString("2024 "));
    }
};

QTEST_MAIN(RecordsTest)
#include "records_test.moc"
