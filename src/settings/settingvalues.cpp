#include "settings/settingvalues.h"

#include <cmath>

namespace {

std::optional<double> numberFromText(const QString &text, QLocale locale)
{
    bool ok = false;
    const QString trimmed = text.trimmed();
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    double value = locale.toDouble(trimmed, &ok);
    if (!ok)
        value = QLocale::c().toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

std::optional<int> checkValueFromText(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < 0 || value > 2)
        return std::nullopt;
    return value;
}

std::optional<bool> truthFromText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (trimmed.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    const std::optional<double> number = numberFromText(trimmed, QLocale::system());
    if (!number)
        return std::nullopt;
    return *number != 0;
}

std::optional<double> decimalFromText(const QString &text)
{
    return numberFromText(text, QLocale::system());
}

QString decimalText(double value)
{
    return twipsText(value);
}

QString truthText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

std::optional<double> twipsFromText(const QString &text, const QLocale &locale)
{
    const std::optional<double> value = numberFromText(text, locale);
    // Single precision, as the values were always kept.
    if (!value || std::abs(*value) > 3.4e38)
        return std::nullopt;
    return static_cast<double>(static_cast<float>(*value));
}

QString twipsText(double twips, const QLocale &locale)
{
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    return plain.toString(twips, 'g', 7);
}
