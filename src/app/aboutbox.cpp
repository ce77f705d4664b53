#include "app/aboutbox.h"

#include "feed/fdsnquery.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

QString link(const QString &address, const QString &text)
{
    return QStringLiteral("<a href=\"%1\">%2</a>")
        .arg(address.toHtmlEscaped(), text.toHtmlEscaped());
}

} // namespace

QString aboutText(const QString &version, const QString &service)
{
    const DataSource source = dataSource(service);
    QString events = source.name.toHtmlEscaped();
    if (source.site.isValid())
        events = link(source.site.toString(), source.name);
    if (source.licence == QLatin1String("CC BY 4.0"))
        events += QStringLiteral(", licenza ") +
                  link(QStringLiteral("https://creativecommons.org/licenses/by/4.0/deed.it"),
                       source.licence);
    else if (!source.licence.isEmpty())
        events += QStringLiteral(", ") + source.licence.toHtmlEscaped();

    return QStringLiteral(
               "<h3>Tremoria %1</h3>"
               "<p>I terremoti in Italia sul desktop: l'elenco degli eventi di un servizio FDSN "
               "e un avviso per ogni nuovo terremoto.</p>"
               "<p>Licenza: GNU GPL, versione 3 o successive.</p>"
               "<p><b>Fonti e riconoscimenti</b></p>"
               "<ul>"
               "<li>Eventi sismici: %2</li>"
               "<li>Contorno della mappa: Natural Earth, pubblico dominio</li>"
               "<li>Tessere della mappa: &copy; collaboratori di OpenStreetMap, licenza ODbL</li>"
               "<li>Mappa: Leaflet, licenza BSD</li>"
               "</ul>")
        .arg(version.toHtmlEscaped(), events);
}

void showAbout(QWidget *parent, const QString &version, const QString &service)
{
    auto *box = new QMessageBox(parent);
    box->setObjectName(QStringLiteral("InformazioniSu"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("Informazioni su Tremoria"));
    box->setIconPixmap(parent ? parent->windowIcon().pixmap(64) : QPixmap());
    box->setTextFormat(Qt::RichText);
    box->setText(aboutText(version, service));
    box->setTextInteractionFlags(Qt::TextBrowserInteraction);
    box->setStandardButtons(QMessageBox::Close);
    box->button(QMessageBox::Close)->setText(QStringLiteral("Chiudi"));
    box->open();
}

void showHelpWindow(QWidget *parent, const QString &path)
{
    auto *window = new QDialog(parent);
    window->setObjectName(QStringLiteral("FinestraAiuto"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Aiuto di Tremoria"));
    auto *text = new QPlainTextEdit(window);
    text->setObjectName(QStringLiteral("TestoAiuto"));
    text->setReadOnly(true);
    // The guide is laid out in columns of spaces.
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        text->setPlainText(QString::fromUtf8(file.readAll()));
    else
        text->setPlainText(
            QStringLiteral("La guida non si può leggere: %1 (%2)").arg(path, file.errorString()));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, window);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Chiudi"));
    QObject::connect(buttons, &QDialogButtonBox::rejected, window, &QWidget::close);
    auto *layout = new QVBoxLayout(window);
    layout->addWidget(text);
    layout->addWidget(buttons);
    // Eighty columns of the guide, and as much of it as the screen lets show.
    const QFontMetrics metrics(text->font());
    QSize size(metrics.horizontalAdvance(QLatin1Char('x')) * 84 + 40, metrics.lineSpacing() * 40);
    if (const QScreen *screen = parent ? parent->screen() : nullptr)
        size = size.boundedTo(screen->availableGeometry().size() * 0.9);
    window->resize(size);
    window->show();
}
