// The stream map view.
#include "app/StreamMapView.h"

#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLogValueAxis>
#include <QStackedBarSeries>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>

namespace {

// The table's columns past the kinds.
constexpr int kTotalColumn = 4;
// Column 0 is Band and kind k's bits go in column 1 + k, so these fixed columns follow the kinds;
// the Entropy column stays empty until ShowEntropy fills it.
constexpr int kEntropyColumn = 5;
constexpr int kShareColumn = 6;

// The kinds in the order they are stacked, from the foot of a bar.
constexpr PassKind kStacked[] = {PassKind::Significance, PassKind::Refinement, PassKind::RunLength};

// "Refinement", "Significance", "Run-length".
QString KindTitle(PassKind kind) {
    // Only the first letter of the kind's name is raised, which gives the titles in the comment
    // above.
    QString name = QString::fromLatin1(PassKindName(kind));
    name[0] = name[0].toUpper();
    return name;
}

// A cell that sorts by its number.
QTableWidgetItem* NumberItem(qlonglong value) {
    // The number is stored under DisplayRole as a qlonglong rather than as text, so a sorted
    // column compares values: 900 comes before 10000, which as text it would not.
    auto* item = new QTableWidgetItem;
    item->setData(Qt::DisplayRole, value);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

QTableWidgetItem* ShareItem(double share) {
    auto* item = new QTableWidgetItem;
    // The share as a percentage with one decimal: 0.12345 becomes 123.45, rounds to 123 and shows
    // as 12.3. It stays a double, so the column sorts by value.
    item->setData(Qt::DisplayRole, std::round(share * 1000.0) / 10.0);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

} // namespace

// The chart, the table and the layout are all built from map_, the copy of the map; the Entropy
// column and the line under the table stay empty until the job started by AddEntropy ends.
TStreamMapView::TStreamMapView(const StreamMap& map, QWidget* parent)
    : QWidget(parent), map_(map), chart_(new QChart), bars_(new QStackedBarSeries),
      log_(new QCheckBox(QStringLiteral("&Log scale"), this)), table_(new QTableWidget(this)),
      entropyLine_(new QLabel(this)) {
    setObjectName(QStringLiteral("StreamMapView"));
    QStringList bands;
    for (const BandBits& band : map_.Bands)
        bands << QString::fromStdString(BandLabel(band));
    // There is one bar set per kind, in kStacked order, and each set holds one value per band. So
    // the stacking follows kStacked from the foot up, and the bar at category i is band i.
    for (PassKind kind : kStacked) {
        auto* set = new QBarSet(KindTitle(kind));
        for (const BandBits& band : map_.Bands)
            *set << qreal(band.Bits[size_t(kind)]);
        bars_->append(set);
    }
    chart_->addSeries(bars_);
    chart_->setTitle(QStringLiteral("Bits per band of the first %1 words").arg(map_.Words));
    QString cut;
    // When the cut lies outside the map, the cut label is left empty.
    if (map_.Cut.Inside)
        cut =
            QStringLiteral("Cut in pass %1, band %2, bit plane %3, %4 bits")
                .arg(map_.Cut.Pass)
                .arg(QString::fromStdString(BandLabel(map_.BandAt(map_.Cut.Plane, map_.Cut.Band))))
                .arg(map_.Cut.BitPlane)
                .arg(QLatin1String(PassKindName(map_.Cut.Kind)));
    // Too many bands for a name under each bar: the planes are named under their bars, the
    // bands in the table and each bar's tip.
    auto* x = new QCategoryAxis;
    // The bars sit at 0 to n-1, so stretching the axis half a category on either side centres each
    // bar; 12 bands give a range of -0.5 to 11.5.
    x->setRange(-0.5, qreal(map_.Bands.size()) - 0.5);
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionCenter);
    x->setStartValue(-0.5);
    // A boundary goes after the last band of each plane, at i + 0.5: planes of 4 bands each give
    // 3.5, 7.5 and 11.5. The label is one character taken at the plane's offset into "YUV", so
    // plane 0, 1 or 2 gives Y, U or V.
    for (size_t i = 0; i < map_.Bands.size(); ++i)
        if (i + 1 == map_.Bands.size() || map_.Bands[i + 1].Plane != map_.Bands[i].Plane)
            x->append(QString::fromLatin1("YUV" + map_.Bands[i].Plane, 1), qreal(i) + 0.5);
    chart_->addAxis(x, Qt::AlignBottom);
    bars_->attachAxis(x);
    // This creates the first, linear bits axis. bitsAxis_ is still null, so nothing is removed,
    // and the box is unchecked, so it is left alone.
    SetLogScale(false);
    // The hovered index is the category, which is the band's index in map_.Bands; leaving a bar
    // hides the tip.
    connect(bars_, &QStackedBarSeries::hovered, this, [this](bool status, int index) {
        if (status)
            QToolTip::showText(QCursor::pos(), TipOf(index));
        else
            QToolTip::hideText();
    });

    log_->setObjectName(QStringLiteral("StreamMapLog"));
    log_->setToolTip(QStringLiteral("The significance flags, one bit a visit, at the foot of "
                                    "each bar, show on a log scale."));
    // This is connected after the first SetLogScale. SetLogScale sets the box only when it
    // differs, so a toggle does not call back into it.
    connect(log_, &QCheckBox::toggled, this, &TStreamMapView::SetLogScale);

    const QStringList headers = {QStringLiteral("Band"),
                                 KindTitle(PassKind::Refinement),
                                 KindTitle(PassKind::Significance),
                                 KindTitle(PassKind::RunLength),
                                 QStringLiteral("Total"),
                                 QStringLiteral("Entropy"),
                                 QStringLiteral("Share %")};
    table_->setObjectName(QStringLiteral("StreamMapTable"));
    table_->setColumnCount(int(headers.size()));
    table_->setHorizontalHeaderLabels(headers);
    table_->setRowCount(int(map_.Bands.size()));
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The sum over all bands is the denominator of each row's share.
    int64_t all = 0;
    for (const BandBits& band : map_.Bands)
        all += band.Total();
    for (int row = 0; row < int(map_.Bands.size()); ++row) {
        const BandBits& band = map_.Bands[size_t(row)];
        auto* name = new QTableWidgetItem(bands[row]);
        // The band's entry in the map, whatever order the table is sorted in.
        name->setData(Qt::UserRole, row);
        table_->setItem(row, 0, name);
        // Column 1 + k holds kind k's bits, indexed as Bits is.
        for (int k = 0; k < kPassKinds; ++k)
            table_->setItem(row, 1 + k, NumberItem(band.Bits[size_t(k)]));
        table_->setItem(row, kTotalColumn, NumberItem(band.Total()));
        // When every band is empty the share is 0, not a division by zero.
        table_->setItem(row, kShareColumn,
                        ShareItem(all > 0 ? double(band.Total()) / double(all) : 0.0));
    }
    table_->horizontalHeaderItem(kEntropyColumn)
        ->setToolTip(QStringLiteral("The first-order entropy of the band's decoded values, in "
                                    "bits: what an ideal coder of each value alone would spend"));
    // Sorting is turned on only once every cell is set; while it is on, each setItem may move a
    // row before that row is filled.
    table_->setSortingEnabled(true);
    table_->resizeColumnsToContents();

    auto* view = new QChartView(chart_);
    view->setMinimumSize(160, 120);
    // The chart takes two thirds of the width whatever the table's columns would ask for.
    view->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    table_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    auto* panes = new QHBoxLayout;
    // The chart and the table stretch 2 to 1; with both size policies Ignored, that ratio alone
    // sets their widths.
    panes->addWidget(view, 2);
    panes->addWidget(table_, 1);
    auto* bar = new QHBoxLayout;
    bar->addWidget(log_);
    auto* cutLabel = new QLabel(cut, this);
    cutLabel->setObjectName(QStringLiteral("StreamMapCut"));
    bar->addWidget(cutLabel, 1);
    entropyLine_->setObjectName(QStringLiteral("StreamMapEntropy"));
    entropyLine_->setWordWrap(true);
    entropyLine_->setContentsMargins(4, 2, 4, 2);
    // The line stays hidden until AddEntropy starts a job.
    entropyLine_->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(bar);
    layout->addLayout(panes, 1);
    layout->addWidget(entropyLine_);
    // ShowEntropy runs on the GUI thread when the background job set by AddEntropy finishes.
    connect(&entropy_, &QFutureWatcher<EntropyMap>::finished, this, &TStreamMapView::ShowEntropy);
}

void TStreamMapView::AddEntropy(std::shared_ptr<const std::vector<uint32_t>> stream) {
    // This text shows while the job runs; ShowEntropy replaces it with the result or the error.
    entropyLine_->setText(QStringLiteral("Working out the entropy of the decoded values..."));
    entropyLine_->show();
    // The job holds what it reads: a page closed before it ends lets it end alone.
    entropy_.setFuture(QtConcurrent::run([stream = std::move(stream), words = map_.Words] {
        // The entropy covers the first Words words, the same prefix the map counts.
        return PrefixEntropy(*stream, words);
    }));
}

void TStreamMapView::ShowEntropy() {
    // ShowEntropy is called on finished, so result() does not wait.
    const EntropyMap result = entropy_.result();
    // On an error the Entropy column stays empty and EntropyShown stays false.
    if (!result.Error.empty()) {
        entropyLine_->setText(
            QStringLiteral("No entropy: %1").arg(QString::fromStdString(result.Error)));
        return;
    }
    // Filled in unsorted, where each row's band is known, then sorted again as it was.
    table_->setSortingEnabled(false);
    for (int row = 0; row < table_->rowCount(); ++row) {
        // The Band cell's UserRole, set in the constructor, gives the band index, whatever row
        // sorting has moved the band to.
        const auto band = size_t(table_->item(row, 0)->data(Qt::UserRole).toInt());
        // The value is rounded to whole bits, so the cell sorts as an integer like the other
        // number columns.
        table_->setItem(row, kEntropyColumn,
                        NumberItem(std::llround(result.Map.Bands[band].EntropyBits)));
    }
    table_->setSortingEnabled(true);
    table_->resizeColumnToContents(kEntropyColumn);
    // The bits the bands spend are summed over the kinds, for comparison with the entropy.
    int64_t spent = 0;
    for (const int64_t bits : result.Map.KindBits)
        spent += bits;
    // The entropy is given as a percentage of the bits spent, with one decimal: 600 against 1000
    // shows 60.0. With nothing spent it shows 0.0.
    entropyLine_->setText(
        QStringLiteral("Entropy: %1 bits in all, against the %2 bits the bands take (%3 %). It is "
                       "the first-order entropy of the decoded values: what an ideal coder of "
                       "each value alone would spend; the stream codes bits raw, without an "
                       "entropy coder.")
            .arg(std::llround(result.Map.EntropyBits))
            .arg(spent)
            .arg(spent > 0 ? 100.0 * result.Map.EntropyBits / double(spent) : 0.0, 0, 'f', 1));
    // This is set only on success.
    entropyShown_ = true;
}

void TStreamMapView::SetLogScale(bool log) {
    // The old axis is detached and removed before it is deleted, so neither the series nor the
    // chart keeps a pointer to it.
    if (bitsAxis_) {
        bars_->detachAxis(bitsAxis_);
        chart_->removeAxis(bitsAxis_);
        delete bitsAxis_;
    }
    // Starting at 1 keeps the log range's top at 1 or more and keeps the linear range non-empty
    // when every band has 0 bits.
    qreal largest = 1;
    for (const BandBits& band : map_.Bands)
        largest = std::max(largest, qreal(band.Total()));
    if (log) {
        auto* axis = new QLogValueAxis;
        axis->setBase(10);
        axis->setLabelFormat(QStringLiteral("%g"));
        // The top is rounded up to a power of ten: a largest total of 3500 gives log10 of 3.54,
        // ceil 4 and a top of 10000, while 1000 stays 1000. The floor is 1 bit, so segments of 0
        // bits do not show.
        axis->setRange(1, std::pow(10.0, std::ceil(std::log10(largest))));
        bitsAxis_ = axis;
    } else {
        auto* axis = new QValueAxis;
        axis->setRange(0, largest);
        // applyNiceNumbers widens the range to round tick values, so the top may lie above
        // largest.
        axis->applyNiceNumbers();
        axis->setLabelFormat(QStringLiteral("%.0f"));
        bitsAxis_ = axis;
    }
    bitsAxis_->setTitleText(QStringLiteral("bits"));
    chart_->addAxis(bitsAxis_, Qt::AlignLeft);
    bars_->attachAxis(bitsAxis_);
    // This keeps the box in step when SetLogScale is called directly; when the call comes from the
    // toggle, the two already agree.
    if (log_->isChecked() != log) log_->setChecked(log);
}

QString TStreamMapView::TipOf(int band) const {
    // An index out of range gives an empty tip.
    if (band < 0 || band >= int(map_.Bands.size())) return {};
    const BandBits& bits = map_.Bands[size_t(band)];
    QString tip = QString::fromStdString(BandLabel(bits));
    for (PassKind kind : kStacked)
        tip += QStringLiteral("\n%1: %2 bits").arg(KindTitle(kind)).arg(bits.Bits[size_t(kind)]);
    // Bytes are shown as a fraction: 100 bits show as 12.5 bytes.
    tip += QStringLiteral("\nTotal: %1 bits (%2 bytes)")
               .arg(bits.Total())
               .arg(double(bits.Total()) / 8.0);
    return tip;
}
