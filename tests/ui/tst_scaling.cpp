#include "childtest.h"
#include "ui/style.h"
#include "ui/unit1.h"
#include "ui/unit2.h"
#include "ui/unit3.h"
#include "ui/unit4.h"
#include "ui_fakes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextLayout>

// Last: the global tm would hide struct tm from the standard headers.
#include "app/globals.h"

// The windows at scale 1 and 2. Every caption of the four has the room its
// font needs, with either face the system gives for Tahoma and Trebuchet MS;
// the banners draw from pictures at least as large as their boxes, and
// drawing them starts no threads. Each case is a child process, since Qt
// takes its scale factor once, at start.

namespace {

QString where(const QWidget *w)
{
    QString name = w->objectName();
    if (name.isEmpty()) {
        if (const auto *b = qobject_cast<const QAbstractButton *>(w))
            name = b->text();
        else if (const auto *l = qobject_cast<const QLabel *>(w))
            name = l->text();
        else if (const auto *g = qobject_cast<const QGroupBox *>(w))
            name = g->title();
    }
    return QStringLiteral("%1 «%2»").arg(QString::fromLatin1(w->metaObject()->className()), name);
}

QString rectText(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The lines a word-wrapped label breaks its text into: its own, for one that
// breaks at blanks only, else those QLabel draws.
QStringList wrappedLines(const QLabel *label)
{
    if (const auto *own = dynamic_cast<const BlankWrappedLabel *>(label))
        return own->lines();
    QTextLayout layout(label->text(), label->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    const int width = label->contentsRect().width();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << label->text().mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return lines;
}

// The box a control's caption takes: as wide as the control's size hint
// (text, indicator, padding), as high as the text's line, centred in the
// control as the style draws it; a null rectangle for a control without one.
QRect captionBox(const QWidget *w)
{
    const auto centred = [w](QSize hint) {
        hint.setHeight(std::min(hint.height(), w->height()));
        return QRect(QPoint(w->x(), w->y() + (w->height() - hint.height()) / 2), hint);
    };
    if (const auto *label = qobject_cast<const QLabel *>(w)) {
        if (label->text().isEmpty())
            return {};
        if (label->wordWrap())
            return QRect(label->pos(), QSize(label->width(), label->heightForWidth(label->width())));
        return centred(label->sizeHint());
    }
    if (const auto *button = qobject_cast<const QAbstractButton *>(w)) {
        if (button->text().isEmpty())
            return {};
        // A push button's caption keeps 3 pixels clear inside the padding on
        // each side: one filling it edge to edge reads as cut.
        const int clear = qobject_cast<const QPushButton *>(w) ? 6 : 0;
        return centred(button->sizeHint() + QSize(clear, 0));
    }
    if (const auto *group = qobject_cast<const QGroupBox *>(w)) {
        // Only the title's row: the frame below holds the other controls.
        return QRect(group->pos(), QSize(group->minimumSizeHint().width(), group->fontMetrics().height()));
    }
    return {};
}

QStringList problems(QWidget *window)
{
    QStringList found;
    const QList<QWidget *> all = window->findChildren<QWidget *>();
    for (QWidget *w : all) {
        if (!w->isVisibleTo(window))
            continue;
        const QRect box = captionBox(w);
        if (box.isNull())
            continue;
        const QString name = where(w);
        const auto *label = qobject_cast<const QLabel *>(w);
        const bool wrapped = label && label->wordWrap();
        if (box.width() > w->width() || (wrapped && box.height() > w->height()))
            found << QStringLiteral("%1 needs %2, has %3").arg(name, rectText(box), rectText(w->geometry()));
        QWidget *parent = w->parentWidget();
        if (parent != window && !parent->rect().contains(box))
            found << QStringLiteral("%1 runs out of its group: %2 in %3")
                         .arg(name, rectText(box), rectText(parent->rect()));
        if (parent == window && !window->rect().contains(box))
            found << QStringLiteral("%1 runs out of the window: %2 in %3")
                         .arg(name, rectText(box), rectText(window->rect()));
        // No caption runs into a control beside it, nor into its caption.
        for (QWidget *other : parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (other == w || !other->isVisibleTo(window))
                continue;
            const QRect theirs = captionBox(other).isNull() ? other->geometry() : captionBox(other);
            if (box.intersects(theirs))
                found << QStringLiteral("%1 runs into %2").arg(name, where(other));
        }
        if (wrapped) {
            static const QRegularExpression address(QStringLiteral("\\w+://\\S+"));
            const QStringList lines = wrappedLines(label);
            for (auto m = address.globalMatch(label->text()); m.hasNext();) {
                const QString url = m.next().captured();
                if (!std::any_of(lines.begin(), lines.end(), [&](const QString &l) { return l.contains(url); }))
                    found << QStringLiteral("%1 breaks %2 over lines: %3").arg(name, url, lines.join(u'|'));
            }
        }
    }
    found.sort();
    return found;
}

// The child's exit code when the face asked for is not installed.
constexpr int faceMissing = 3;

#ifdef Q_OS_WIN
// Under Wine without a desktop Qt has no system fonts to measure with.
constexpr bool facesMayBeMissing = true;
#else
// The program's dependencies install both faces.
constexpr bool facesMayBeMissing = false;
#endif

// The threads of this process, or -1 where the system does not list them.
int threadCount()
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    return tasks.exists() ? int(tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()) : -1;
}

// Draws each banner by itself; prints the threads before and after, then
// for each banner the size of the picture it drew from and of its box in
// device pixels.
int bannersChild()
{
    QTemporaryDir dir;
    FakePlatform fakes(dir.path());
    applyStyle(QStringLiteral("Luna"));
    ProgramWindows windows(fakes.platform);
    QTextStream out(stdout);
    const int before = threadCount();
    QStringList drawn;
    for (TImage *image : { Form1->Image1, Form1->Image2, Form1->Image3, Form1->Image4 }) {
        const QPixmap painted = image->grab();
        const QSize picture = image->picture().size();
        drawn << QStringLiteral("%1 %2x%3 in %4x%5")
                     .arg(image->objectName())
                     .arg(picture.width())
                     .arg(picture.height())
                     .arg(painted.width())
                     .arg(painted.height());
    }
    out << "threads " << before << ' ' << threadCount() << '\n' << drawn.join(u'\n');
    return 0;
}

int childMain(const QStringList &args)
{
    int argc = 1;
    char name[] = "tst_scaling";
    char *argv[] = { name, nullptr };
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    installFonts();
    if (args.value(0) == QLatin1String("banners"))
        return bannersChild();
    if (!QFontDatabase::hasFamily(args.value(1)))
        return faceMissing;
    // One face of those the program asks for in Tahoma's place, where the
    // system has no Tahoma of its own.
    if (args.value(1) != QLatin1String("Tahoma")) {
        for (const QString &family : { QStringLiteral("Tahoma"), QStringLiteral("Trebuchet MS") }) {
            QFont::removeSubstitutions(family);
            QFont::insertSubstitution(family, args.value(1));
        }
    }
    QTemporaryDir dir;
    FakePlatform fakes(dir.path());
    applyStyle(QStringLiteral("Luna"));
    ProgramWindows windows(fakes.platform);

    QWidget *window = nullptr;
    const QString which = args.value(0);
    if (which == QLatin1String("Form1")) {
        window = Form1;
        window->show();
    } else if (which == QLatin1String("Form2")) {
        window = Form2;
        window->show();
    } else if (which == QLatin1String("Form3")) {
        // As the countdown shows it, then its first tick.
        Form3->Label1->setText(QStringLiteral("Выполнение задачи через: 2 минуты"));
        Form3->Show();
        Form3->Timer1Timer();
        window = Form3;
    } else if (which == QLatin1String("Form4")) {
        window = Form4;
        window->show();
    }
    if (!window || !QTest::qWaitForWindowExposed(window))
        return 2;
    QTextStream(stdout) << problems(window).join(u'\n');
    return 0;
}

} // namespace

class TestScaling : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyCaptionHasRoom_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("scale");
        QTest::addColumn<QString>("face");
#ifdef Q_OS_WIN
        const char *const faces[] = { "Tahoma" };
#else
        const char *const faces[] = { "Liberation Sans", "DejaVu Sans" };
#endif
        for (const char *window : { "Form1", "Form2", "Form3", "Form4" }) {
            for (const char *scale : { "1", "2" }) {
                for (const char *face : faces)
                    QTest::addRow("%s at %sx in %s", window, scale, face)
                        << QString::fromLatin1(window) << QString::fromLatin1(scale) << QString::fromLatin1(face);
            }
        }
    }

    void everyCaptionHasRoom()
    {
        QFETCH(QString, window);
        QFETCH(QString, scale);
        QFETCH(QString, face);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const childtest::Run run
            = childtest::runChild({ QCoreApplication::applicationFilePath() }, { window, face }, env);
        if (facesMayBeMissing && run.exitCode == faceMissing)
            QSKIP(qPrintable(face + QStringLiteral(" is not installed")));
        QVERIFY2(run.exitCode != faceMissing, qPrintable(face + QStringLiteral(" is not installed")));
        QCOMPARE(run.exitCode, 0);
        const QString problems = QString(run.output).remove(u'\r');
        if (!problems.isEmpty())
            QFAIL(qPrintable(problems));
    }

    void bannersDrawFromPicturesAsLargeAsTheirBoxes_data()
    {
        QTest::addColumn<QString>("scale");
        QTest::addColumn<QStringList>("drawn"); // picture, in its box of device pixels
        QTest::newRow("1x") << QStringLiteral("1")
                            << QStringList { QStringLiteral("Image1 168x60 in 145x39"),
                                   QStringLiteral("Image2 1038x222 in 198x61"),
                                   QStringLiteral("Image3 302x189 in 198x134"),
                                   QStringLiteral("Image4 496x168 in 145x33") };
        // Two banners' own pictures are smaller than their boxes at 2x.
        QTest::newRow("2x") << QStringLiteral("2")
                            << QStringList { QStringLiteral("Image1 336x120 in 290x78"),
                                   QStringLiteral("Image2 1038x222 in 396x122"),
                                   QStringLiteral("Image3 604x378 in 396x268"),
                                   QStringLiteral("Image4 496x168 in 290x66") };
    }

    void bannersDrawFromPicturesAsLargeAsTheirBoxes()
    {
        QFETCH(QString, scale);
        QFETCH(QStringList, drawn);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const childtest::Run run
            = childtest::runChild({ QCoreApplication::applicationFilePath() }, { QStringLiteral("banners") }, env);
        QCOMPARE(run.exitCode, 0);
        QStringList lines = QString(run.output).remove(u'\r').split(u'\n');
        const QStringList threads = lines.takeFirst().split(u' ');
        QCOMPARE(lines, drawn);
        QCOMPARE(threads.size(), 3);
        if (threads.at(1) == QLatin1String("-1"))
            QSKIP("the system lists no threads");
        // Qt would decode, convert or stretch a large picture on its pool of
        // threads, which then idle on beside the program.
        QCOMPARE(threads.at(2), threads.at(1));
    }
};

int main(int argc, char **argv)
{
    return childtest::testOrChildMain<TestScaling>(argc, argv, childMain);
}

#include "tst_scaling.moc"
