#include "unisock/codec/codeclog.h"

Q_LOGGING_CATEGORY(lcNetCodec, "tremoria.net.codec", QtInfoMsg)
