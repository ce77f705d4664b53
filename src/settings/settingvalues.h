#pragma once

#include <QLocale>
#include <QString>

#include <optional>

/// Conversions of the stored setting texts. Each returns nothing for a text it cannot read.

/// A check box value: a whole number from 0 (unchecked) to 2 (grey).
std::optional<int> checkValueFromText(const QString &text);

/// "True" / "False" in any letter case, or a number (0 is false, any other true).
std::optional<bool> truthFromText(const QString &text);

/// The stored words for a truth value.
QString truthText(bool value);

/// A decimal number written in the user's locale, or in the C locale.
std::optional<double> decimalFromText(const QString &text);

/// A decimal number as the user's locale writes it, without group separators.
QString decimalText(double value);

/// A size or position in twips, written in the user's locale; text in the C locale is read
/// too, so a change of locale between two runs does not lose the window's place.
std::optional<double> twipsFromText(const QString &text, const QLocale &locale = QLocale::system());

/// A size or position as the locale writes numbers, without group separators.
QString twipsText(double twips, const QLocale &locale = QLocale::system());
