#include "unisock/unisockerror.h"

UniSockError::UniSockError(int number, const QString &source, const QString &description)
    : std::runtime_error(
          QStringLiteral("%1 (%2): %3").arg(source).arg(number).arg(description).toStdString()),
      m_number(number), m_source(source), m_description(description)
{
}
