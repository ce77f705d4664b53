#include "feed/feedlog.h"

Q_LOGGING_CATEGORY(lcFeed, "tremoria.feed", QtInfoMsg)
