/*
 * Turns property paths into readable labels and user-typed time texts into counts of 100-ns units.
 * Both are pure string work with no shared state.
 */
#include "labels.h"

#include <QRegularExpression>
#include <QStringList>

namespace propui {

QString readableLabel(const QString& pathOrName) {
    // Only the text after the last slash is used, so a path ending in a slash yields an empty
    // label.
    const QString name = pathOrName.section(QLatin1Char('/'), -1);
    if (name == QLatin1String("Enable"))
        return QStringLiteral("Enabled");
    QStringList words;
    QString word;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        // A new word starts at a capital that follows a small letter or starts a capitalised word
        // after an acronym ("RGBValue" → "RGB value").
        const bool boundary = c.isUpper() && !word.isEmpty() &&
                              (word.back().isLower() || (i + 1 < name.size() && name[i + 1].isLower()));
        // An underscore ends the current word and is itself dropped. A boundary capital ends the
        // current word and starts the next one.
        if (boundary || c == QLatin1Char('_')) {
            words << word;
            word.clear();
            if (c == QLatin1Char('_'))
                continue;
        }
        word += c;
    }
    if (!word.isEmpty())
        words << word;
    for (qsizetype i = 0; i < words.size(); ++i) {
        QString& w = words[i];
        // Words of two or more capitals stay as they are. Every other word is lower-cased, and
        // only the first word gets a capital initial.
        const bool acronym = w.size() > 1 && w == w.toUpper();
        if (!acronym)
            w = i == 0 ? w.left(1).toUpper() + w.mid(1).toLower() : w.toLower();
    }
    return words.join(QLatin1Char(' '));
}

std::optional<int64_t> parseTimeText(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*(?:(?:(\d+):)?(\d{1,2}):)?(\d{1,2})(?:\.(\d{1,3}))?\s*$)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int64_t hours = m.captured(1).toLongLong();
    const int64_t minutes = m.captured(2).toLongLong();
    const int64_t seconds = m.captured(3).toLongLong();
    QString ms = m.captured(4);
    // Fraction digits are right-padded to milliseconds: ".5" becomes 500 and ".25" becomes 250.
    while (!ms.isEmpty() && ms.size() < 3)
        ms += QLatin1Char('0');
    const int64_t millis = ms.toLongLong();
    // Seconds must be below 60 only when minutes are given, and minutes only when hours are. A
    // lone "75" is taken as 75 seconds.
    if ((m.capturedLength(2) && seconds > 59) || (m.capturedLength(1) && minutes > 59))
        return std::nullopt;
    // For example, "01:02" gives (1 × 60 + 2) × 1000 ms, which times 10 000 is 620 000 000.
    return ((hours * 3600 + minutes * 60 + seconds) * 1000 + millis) * 10'000;
}

} // namespace propui
