#include "alerts/alertslog.h"

Q_LOGGING_CATEGORY(lcAlerts, "tremoria.alerts", QtInfoMsg)
