/*
 * Checks how the interface language is picked, remembered between starts and switched while the
 * program runs. The choice is tested as a function of its three inputs: an explicit option, a
 * remembered code and the system's UI languages, so those rows need no stored settings. The
 * remaining tests work on state that outlives a single call: the stored setting and the
 * translators installed in the application. Qt Test runs slots and data rows in the order they are
 * declared, and the catalogue rows rely on that, since each one starts from the language the row
 * before it installed.
 */
#include "shell/Language.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>

class TestLanguage : public QObject
{
    Q_OBJECT

private slots:
    void choose_data();
    void choose();
    void parseRefusesOtherCodes();
    void rememberedForTheNextStart();
    void installSwitchesCatalogues_data();
    void installSwitchesCatalogues();
};

void TestLanguage::choose_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("remembered");
    // Ordered by preference, as the system lists them.
    QTest::addColumn<QStringList>("uiLanguages");
    QTest::addColumn<int>("expected");

    const QStringList none;
    QTest::newRow("nothing at all: Chinese") << QString() << QString() << none << int(Language::Chinese);
    // "C" and "POSIX" name no human language, so they count like an empty list and do not fall
    // under the rule that a foreign locale gets English.
    QTest::newRow("C locale: no preference, Chinese")
            << QString() << QString() << QStringList {QStringLiteral("C")} << int(Language::Chinese);
    QTest::newRow("C.UTF-8 locale: Chinese")
            << QString() << QString() << QStringList {QStringLiteral("C.UTF-8")} << int(Language::Chinese);
    QTest::newRow("POSIX locale: Chinese")
            << QString() << QString() << QStringList {QStringLiteral("POSIX")} << int(Language::Chinese);
    QTest::newRow("Chinese locale") << QString() << QString() << QStringList {QStringLiteral("zh-CN")}
                                    << int(Language::Chinese);
    // Script and region do not matter: zh-Hant-TW gives the same result as zh-CN.
    QTest::newRow("Taiwanese Chinese locale")
            << QString() << QString() << QStringList {QStringLiteral("zh-Hant-TW")} << int(Language::Chinese);
    QTest::newRow("British English locale")
            << QString() << QString() << QStringList {QStringLiteral("en-GB")} << int(Language::English);
    QTest::newRow("German locale: English, the one other language")
            << QString() << QString() << QStringList {QStringLiteral("de-DE")} << int(Language::English);
    // The list is not searched for a supported language: fr-FR comes first and is not Chinese, so
    // the zh-CN after it has no say.
    QTest::newRow("first UI language decides")
            << QString() << QString() << QStringList {QStringLiteral("fr-FR"), QStringLiteral("zh-CN")}
            << int(Language::English);
    QTest::newRow("remembered English over a Chinese locale")
            << QString() << QStringLiteral("en") << QStringList {QStringLiteral("zh-CN")}
            << int(Language::English);
    QTest::newRow("remembered Chinese over an English locale")
            << QString() << QStringLiteral("zh") << QStringList {QStringLiteral("en-US")}
            << int(Language::Chinese);
    QTest::newRow("--lang en over remembered Chinese")
            << QStringLiteral("en") << QStringLiteral("zh") << QStringList {QStringLiteral("zh-CN")}
            << int(Language::English);
    QTest::newRow("--lang zh over remembered English and an English locale")
            << QStringLiteral("zh") << QStringLiteral("en") << QStringList {QStringLiteral("en-GB")}
            << int(Language::Chinese);
    // An unknown remembered code is passed over and the decision moves on to the locale, here
    // en-GB.
    QTest::newRow("a damaged setting counts as none")
            << QString() << QStringLiteral("klingon") << QStringList {QStringLiteral("en-GB")}
            << int(Language::English);
}

void TestLanguage::choose()
{
    QFETCH(QString, option);
    QFETCH(QString, remembered);
    QFETCH(QStringList, uiLanguages);
    // The kind travels as an int, so the column needs no metatype registration; choose() casts its
    // result to match.
    QFETCH(int, expected);
    QCOMPARE(int(Language::choose(option, remembered, uiLanguages)), expected);
}

void TestLanguage::parseRefusesOtherCodes()
{
    // Starts as English so that the first parse has to change it; "ZH" also shows that case is
    // ignored.
    Language::Kind kind = Language::English;
    QVERIFY(Language::parse(QStringLiteral("ZH"), &kind));
    QCOMPARE(kind, Language::Chinese);
    QVERIFY(Language::parse(QStringLiteral("en"), &kind));
    QCOMPARE(kind, Language::English);
    // A refused code must leave the output alone. It still holds English from "en", so a parse
    // that took "zh_CN" for "zh" would show in the comparison after the loop.
    for (const char *code : {"", "fr", "english", "zh_CN"})
        QVERIFY2(!Language::parse(QString::fromLatin1(code), &kind), code);
    QCOMPARE(kind, Language::English);
}

void TestLanguage::rememberedForTheNextStart()
{
    // run-test.sh gives every run settings of its own, empty at the start.
    QCOMPARE(Language::remembered(), QString());
    Language::remember(Language::English);
    QCOMPARE(Language::remembered(), QStringLiteral("en"));
    // The second call replaces the stored code, so the last choice wins.
    Language::remember(Language::Chinese);
    QCOMPARE(Language::remembered(), QStringLiteral("zh"));
}

void TestLanguage::installSwitchesCatalogues_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("open");
    QTest::addColumn<QString>("qtCancel");

    // Twice each way: a second install replaces the first instead of stacking on it.
    QTest::newRow("English") << int(Language::English) << QStringLiteral("Open") << QStringLiteral("Cancel");
    QTest::newRow("Chinese") << int(Language::Chinese) << QStringLiteral("打开") << QStringLiteral("取消");
    QTest::newRow("English again") << int(Language::English) << QStringLiteral("Open")
                                   << QStringLiteral("Cancel");
    QTest::newRow("Chinese again") << int(Language::Chinese) << QStringLiteral("打开")
                                   << QStringLiteral("取消");
}

void TestLanguage::installSwitchesCatalogues()
{
    QFETCH(int, kind);
    QFETCH(QString, open);
    QFETCH(QString, qtCancel);
    QVERIFY(Language::install(Language::Kind(kind)));
    QCOMPARE(int(Language::current()), kind);
    // A .ui form's text, one made by tr() in code, and a button of Qt's own dialogs.
    QCOMPARE(QCoreApplication::translate("MenuBarFrame", "打开"), open);
    // The lookup key is the source text with %1 still in it; the number goes in after translation,
    // giving "Medical image 2 loaded!" in English.
    QCOMPARE(QCoreApplication::translate("StatusTexts", "第%1张医学影像加载成功！").arg(2),
             kind == Language::English ? QStringLiteral("Medical image 2 loaded!")
                                       : QStringLiteral("第2张医学影像加载成功！"));
    // Here the source text is English, the reverse of the two lookups above. translate() returns
    // the source when no translator has it, so the Chinese rows need Qt's own catalogue for this
    // one, while the English rows need the program's catalogue for the other two.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), qtCancel);
}

TARNWICK_TEST_MAIN(TestLanguage)
#include "tst_language.moc"
