#include "feed/namedplace.h"

namespace {

// A place without a name is home typed as coordinates: it is called home.
QString unnamedPlace()
{
    return QStringLiteral("casa");
}

} // namespace

QString NamedPlace::displayName() const
{
    if (!name.isEmpty())
        return name;
    QString home = unnamedPlace();
    home[0] = home.at(0).toUpper();
    return home;
}

QString NamedPlace::nameInText() const
{
    return name.isEmpty() ? unnamedPlace() : name;
}
