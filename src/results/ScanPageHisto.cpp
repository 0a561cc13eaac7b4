#include "results/ScanPageHisto.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QTabWidget>

#include "app/Lang.h"
#include "widgets/FocusMark.h"
#include "widgets/LibGenControls.h"
#include "widgets/PopupMenu.h"

TStatsHistoTab::TStatsHistoTab(QTabWidget& pcStats, int index, const QWidget& templates, std::int32_t mode,
                               TScanHistoFactory factory)
    : MakeHisto(std::move(factory)), mode_(mode)
{
    const QString suffix = mode == 1 ? QString() : QStringLiteral("2");
    const QString histo = QStringLiteral("Histo") + suffix;
    // Both tabs take the templates of the first.
    const auto copyFrom = [&templates](QWidget& control, const QString& name) {
        if (const QWidget* source = templates.findChild<QWidget*>(name))
            CopyComponent(control, *source);
    };
    tsStatsHisto = new QWidget;
    tsStatsHisto->setObjectName(QStringLiteral("tsStats") + histo);
    copyFrom(*tsStatsHisto, QStringLiteral("tsStatsHistoRef"));
    pcStats.insertTab(index, tsStatsHisto, QString());
    sbStatsHisto = new QScrollArea(tsStatsHisto);
    sbStatsHisto->setObjectName(QStringLiteral("sbStats") + histo);
    copyFrom(*sbStatsHisto, QStringLiteral("sbStatsHistoRef"));
    sbStatsHisto->setWidgetResizable(false);
    // The keys scroll the chart and open its menu; it shows no focus of its
    // own.
    new TFocusFrame(*sbStatsHisto);
    lHistoTitle = new QLabel(tsStatsHisto);
    lHistoTitle->setObjectName(QStringLiteral("lHistoTitle") + suffix);
    copyFrom(*lHistoTitle, QStringLiteral("lHistoTitleRef"));
    lHistoTitle->setText(GetLangText(mode == 1 ? 11308 : 11310));

    pmStatsHisto = new TPopupMenu(tsStatsHisto);
    pmStatsHisto->setObjectName(QStringLiteral("pmStats") + histo);
    const auto item = [this, &histo](const char* name) {
        QAction* action = pmStatsHisto->addAction(QString());
        action->setObjectName(QStringLiteral("miStats") + histo + QLatin1String(name));
        return action;
    };
    miStatsHistoVolume = item("Volume");
    miStatsHistoCount = item("Count");
    miStatsHistoSep = pmStatsHisto->addSeparator();
    miStatsHistoSep->setObjectName(QStringLiteral("miStats") + histo + QStringLiteral("Sep"));
    miStatsHistoCopy = item("Copy");
    miStatsHistoVolume->setCheckable(true);
    miStatsHistoCount->setCheckable(true);
    // A new chart shows volumes.
    miStatsHistoVolume->setChecked(true);
    pmStatsHistoPopup();

    QObject::connect(miStatsHistoVolume, &QAction::triggered, pmStatsHisto, [this] { miStatsHistoVolumeClick(); });
    QObject::connect(miStatsHistoCount, &QAction::triggered, pmStatsHisto, [this] { miStatsHistoCountClick(); });
    QObject::connect(miStatsHistoCopy, &QAction::triggered, pmStatsHisto, [this] { miStatsHistoCopyClick(); });
    sbStatsHisto->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(sbStatsHisto, &QWidget::customContextMenuRequested, pmStatsHisto, [this](const QPoint& at) {
        pmStatsHistoPopup();
        pmStatsHisto->popup(sbStatsHisto->mapToGlobal(at));
    });
    QObject::connect(&pcStats, &QTabWidget::currentChanged, pmStatsHisto, [this, tabs = &pcStats](int current) {
        if (tabs->widget(current) == tsStatsHisto)
            tsStatsHistoShow();
    });
}

TStatsHistoTab::~TStatsHistoTab() = default;

void TStatsHistoTab::tsStatsHistoShow()
{
    if (!histo_ && MakeHisto)
        histo_ = MakeHisto(*sbStatsHisto, mode_);
    Refresh();
}

void TStatsHistoTab::pmStatsHistoPopup()
{
    miStatsHistoVolume->setText(GetLangText(11160));
    miStatsHistoCount->setText(GetLangText(13520));
    miStatsHistoCopy->setText(GetLangText(15970));
}

void TStatsHistoTab::miStatsHistoVolumeClick()
{
    miStatsHistoVolume->setChecked(true);
    miStatsHistoCount->setChecked(false);
    Refresh();
}

void TStatsHistoTab::miStatsHistoCountClick()
{
    miStatsHistoCount->setChecked(true);
    miStatsHistoVolume->setChecked(false);
    Refresh();
}

void TStatsHistoTab::miStatsHistoCopyClick()
{
    if (!histo_)
        return;
    QString text;
    histo_->AsText(text);
    QGuiApplication::clipboard()->setText(text);
}

void TStatsHistoTab::Refresh()
{
    if (histo_)
        histo_->Refresh(50, true, miStatsHistoVolume->isChecked());
}

void TStatsHistoTab::ApplyColours()
{
    if (histo_)
        histo_->ApplyColours();
}
