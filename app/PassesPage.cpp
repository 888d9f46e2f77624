// The Passes page.
#include "app/PassesPage.h"

#include "app/Platform.h"
#include "app/ProgressiveSlider.h"
#include "shell/OutputFile.h"
#include "shell/Passes.h"

#include <QAbstractTableModel>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStackedBarSeries>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace {

// The role the table sorts by: each column's value as a number (k -1 when there is none, the
// band by its index in the layout).
constexpr int kSortRole = Qt::UserRole;

// Indexed by a visit's Plane, so the table, the chart and the hint read 0 as Y, 1 as U and 2 as V.
const char* const kPlanes[] = {"Y", "U", "V"};

// The kinds of bits a pass's bars are stacked by, from the foot.
const char* const kKinds[] = {"refinement", "flag", "k + run-length"};
// Must equal the entries of kKinds and the length KindBits returns. The chart makes one bar set
// per plane and kind, so three planes give nine sets, the nine legend names the chart view is
// sized for.
constexpr size_t kKindCount = 3;

// A visit's bits of each kind.
std::array<int64_t, kKindCount> KindBits(const VisitTrace& visit) {
    // The third kind joins the bits of k and those of the run-length groups. A visit with KBits 3
    // and RunBits 10 adds 13 to its pass's light bar.
    return {visit.RefinementBits, visit.FlagBits, visit.KBits + visit.RunBits};
}

// A table column's header text and the tooltip shown over that header.
struct Column {
    const char* Title;
    const char* Tip;
};
// The order here fixes the column numbers that data() and Number() switch on: 1 Band, 2 Plane, 8
// k, and the rest numeric. Moving an entry means changing those switches with it.
const Column kColumns[] = {
    {"Pass", "The pass the visit belongs to"},
    {"Band", "The band visited (sorted by its place in the layout)"},
    {"Plane", "Y, U or V"},
    {"Threshold", "2^k: the bit plane the visit reads"},
    {"Start bit", "The visit's first bit, counted from the first bit after word 0 (the header "
                  "is bits 0 to 67)"},
    {"Bits", "Every bit the visit reads: refinement, flag, the bits of k and the run-length "
             "groups"},
    {"Refinement", "Refinement bits: one for each coefficient already significant"},
    {"Flag", "The flag that says whether significance symbols follow (0 or 1 bit)"},
    {"k", "The k of the run-length code; empty when no group follows"},
    {"Run-length", "The bits of the run-length groups after k"},
    {"Significant before", "The band's coefficients already significant as the visit starts"},
    {"Insignificant before", "The band's coefficients not yet significant as the visit starts"},
    {"Newly significant", "The coefficients the visit makes significant"},
};
// Counted from kColumns, so a column added there shows up in columnCount and headerData without
// further change.
constexpr int kColumnCount = int(std::size(kColumns));

// The trace as a table, a visit a row in the stream's order.
class TraceModel : public QAbstractTableModel {
  public:
    // The model shares ownership of the trace with the page, so its rows stay valid as long as the
    // model lives; it never changes the trace.
    TraceModel(std::shared_ptr<const std::vector<VisitTrace>> trace, QObject* parent)
        : QAbstractTableModel(parent), trace_(std::move(trace)) {}

    // A flat table: only the invisible root has rows, one per visit, and a valid parent has none.
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : int(trace_->size());
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : kColumnCount;
    }
    // Only the column headers have text; the row header is hidden, and an out-of-range section
    // gets nothing.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) return {};
        if (role == Qt::DisplayRole) return QString::fromLatin1(kColumns[section].Title);
        if (role == Qt::ToolTipRole) return QString::fromLatin1(kColumns[section].Tip);
        return {};
    }
    // Rows here are source rows, in the trace's order; the sort proxy in front of the model
    // reorders them.
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        const VisitTrace& visit = (*trace_)[size_t(index.row())];
        const int column = index.column();
        // Every column but the band and plane names is right-aligned, as numbers are.
        if (role == Qt::TextAlignmentRole)
            return column == 1 || column == 2 ? QVariant()
                                              : QVariant(Qt::AlignRight | Qt::AlignVCenter);
        // Only the display text and the sort value are given, so the proxy's sort role reads the
        // same numbers the cells show.
        if (role != Qt::DisplayRole && role != kSortRole) return {};
        switch (column) {
        case 1:
            if (role == Qt::DisplayRole) return QString::fromStdString(visit.BandName);
            // The band is shown by name but sorts by its index in the layout, so sorting by Band
            // gives layout order, not alphabetical order.
            return visit.Band;
        case 2:
            if (role == Qt::DisplayRole) return QString::fromLatin1(kPlanes[visit.Plane]);
            return visit.Plane;
        case 8:
            // A negative K means no run-length group follows: the cell stays empty, but it sorts
            // as -1, so such visits come first in ascending order.
            if (visit.K < 0) return role == Qt::DisplayRole ? QVariant() : QVariant(-1);
            return visit.K;
        default:
            return Number(visit, column);
        }
    }

  private:
    // The plain numeric columns. Columns 1, 2 and 8 never reach here, and the default case serves
    // column 12, Newly significant.
    static qlonglong Number(const VisitTrace& visit, int column) {
        switch (column) {
        case 0:
            return visit.Pass;
        case 3:
            return visit.Threshold;
        case 4:
            return visit.StartBit;
        case 5:
            return visit.Bits;
        case 6:
            return visit.RefinementBits;
        case 7:
            return visit.FlagBits;
        case 9:
            return visit.RunBits;
        case 10:
            return visit.SignificantBefore;
        case 11:
            return visit.InsignificantBefore;
        default:
            return visit.NewlySignificant;
        }
    }

    std::shared_ptr<const std::vector<VisitTrace>> trace_;
};

} // namespace

TPassesPage::TPassesPage(std::shared_ptr<const std::vector<VisitTrace>> trace,
                         TProgressiveSlider* slider, QWidget* parent)
    : QWidget(parent), trace_(std::move(trace)), slider_(slider), chart_(new QChart),
      bars_(new QStackedBarSeries), table_(new QTableView),
      sorted_(new QSortFilterProxyModel(this)), hint_(new QLabel) {
    setObjectName(QStringLiteral("PassesPage"));

    // The bits of each pass by plane and kind; a pass without a visit listed has no bar.
    int passes = 0;
    size_t planes = 1;
    int64_t all = 0;
    for (const VisitTrace& visit : *trace_) {
        passes = std::max(passes, visit.Pass + 1);
        planes = std::max(planes, size_t(visit.Plane) + 1);
        all += visit.Bits;
    }
    // Indexed [pass][plane][kind], with room for three planes whatever planes counts; the arrays
    // start at zero, so a pass or plane without visits sums to 0.
    std::vector<std::array<std::array<int64_t, kKindCount>, 3>> bits(static_cast<size_t>(passes));
    for (const VisitTrace& visit : *trace_) {
        const std::array<int64_t, kKindCount> kinds = KindBits(visit);
        for (size_t k = 0; k < kKindCount; ++k)
            bits[size_t(visit.Pass)][size_t(visit.Plane)][k] += kinds[k];
    }
    // A hue a plane, a shade a kind: refinement dark, the flag bright, run-length light.
    const int hues[] = {215, 130, 20};
    // Saturation and value for each kind, in kKinds order; the hue comes from the plane.
    const std::array<std::pair<int, int>, kKindCount> shades = {
        {{220, 150}, {255, 235}, {110, 245}}};
    // Starts at 1 so the y axis has a range even when every pass has no bits.
    qreal highest = 1;
    // Sets are appended plane by plane, and kind by kind within a plane, so each stack rises from
    // Y refinement at the foot to V run-length at the top.
    for (size_t p = 0; p < planes; ++p)
        for (size_t k = 0; k < kKindCount; ++k) {
            auto* set = new QBarSet(
                QStringLiteral("%1 %2").arg(QLatin1String(kPlanes[p]), QLatin1String(kKinds[k])));
            set->setColor(QColor::fromHsv(hues[p], shades[k].first, shades[k].second));
            set->setBorderColor(set->color().darker(130));
            // A set holds one value per pass, at the pass's own index; TipOf reads set->at(pass)
            // on that basis.
            for (int pass = 0; pass < passes; ++pass)
                *set << qreal(bits[size_t(pass)][p][k]);
            bars_->append(set);
        }
    // The tallest stack, summed over every plane and kind of a pass, sets the top of the y axis.
    for (int pass = 0; pass < passes; ++pass) {
        int64_t total = 0;
        for (size_t p = 0; p < planes; ++p)
            for (const int64_t b : bits[size_t(pass)][p])
                total += b;
        highest = std::max(highest, qreal(total));
    }
    chart_->addSeries(bars_);
    chart_->setTitle(
        QStringLiteral("Bits of each pass by plane and kind: %1 visits, %2 bits after the header")
            .arg(trace_->size())
            .arg(all));
    // Nine names: beside the chart they keep their whole text, a size smaller so that all fit.
    chart_->legend()->setAlignment(Qt::AlignRight);
    QFont small = chart_->legend()->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    chart_->legend()->setFont(small);
    QStringList categories;
    for (int pass = 0; pass < passes; ++pass)
        categories << QString::number(pass);
    auto* x = new QBarCategoryAxis;
    x->append(categories);
    x->setTitleText(QStringLiteral("pass"));
    chart_->addAxis(x, Qt::AlignBottom);
    bars_->attachAxis(x);
    auto* y = new QValueAxis;
    y->setRange(0, highest);
    // Nice numbers can widen the range to round ticks, so the tallest stack may end below the top
    // of the axis.
    y->applyNiceNumbers();
    y->setLabelFormat(QStringLiteral("%.0f"));
    y->setTitleText(QStringLiteral("bits"));
    chart_->addAxis(y, Qt::AlignLeft);
    bars_->attachAxis(y);
    // For stacked bars the hover index is the category, and the categories are the pass numbers 0
    // to passes-1, so it goes straight to TipOf.
    connect(bars_, &QStackedBarSeries::hovered, this, [this](bool status, int index) {
        if (status)
            QToolTip::showText(QCursor::pos(), TipOf(index));
        else
            QToolTip::hideText();
    });
    auto* view = new QChartView(chart_);
    view->setRenderHint(QPainter::Antialiasing);
    // Tall enough for the nine names of the legend.
    view->setMinimumSize(160, 290);

    auto* model = new TraceModel(trace_, this);
    sorted_->setSourceModel(model);
    // Sorting by kSortRole compares numbers, not display text, so 10 comes after 9 and not before
    // 2.
    sorted_->setSortRole(kSortRole);
    table_->setObjectName(QStringLiteral("PassesTable"));
    table_->setModel(sorted_);
    table_->setSortingEnabled(true);
    // In the stream's order until a column is chosen.
    table_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 4);
    table_->resizeColumnsToContents();
    // The row here is a row of the proxy; Select maps it back to the trace through VisitAt.
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid()) Select(current.row());
            });
    // A row chosen again, after the slider has moved, moves it back.
    connect(table_, &QTableView::clicked, this,
            [this](const QModelIndex& index) { Select(index.row()); });

    hint_->setObjectName(QStringLiteral("PassesHint"));
    hint_->setText(QStringLiteral("Selecting a visit moves the slider of the page it was opened "
                                  "from to the visit's end."));
    hint_->setWordWrap(true);
    auto* exportCsv = new QPushButton(QStringLiteral("Export CSV..."));
    exportCsv->setObjectName(QStringLiteral("btnPassesCsv"));
    exportCsv->setToolTip(QStringLiteral("Every visit as a row, with the keys of wavelet-cli "
                                         "trace --json"));
    connect(exportCsv, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export the passes"),
                                                          QStringLiteral("passes.csv"),
                                                          QStringLiteral("CSV files (*.csv)"));
        // A cancelled dialog returns an empty path, and nothing is written.
        if (!path.isEmpty()) RunGuarded([&] { ExportCsv(path); });
    });

    auto* lower = new QWidget;
    auto* bar = new QHBoxLayout;
    bar->addWidget(hint_, 1);
    bar->addWidget(exportCsv);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->addLayout(bar);
    lowerLayout->addWidget(table_, 1);
    // The chart above and the hint, button and table below get equal stretch, and neither can be
    // collapsed to nothing by the splitter.
    auto* split = new QSplitter(Qt::Vertical);
    split->addWidget(view);
    split->addWidget(lower);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    split->setChildrenCollapsible(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);
}

const VisitTrace& TPassesPage::VisitAt(int row) const {
    // The row is mapped from the sorted proxy to the source model, whose row numbers are indexes
    // into the trace, one visit per row.
    return (*trace_)[size_t(sorted_->mapToSource(sorted_->index(row, 0)).row())];
}

void TPassesPage::Select(int row) {
    const VisitTrace& visit = VisitAt(row);
    // The page it was opened from may be closed since.
    if (!slider_) {
        hint_->setText(QStringLiteral("The page this trace was opened from is closed."));
        return;
    }
    // The byte count is worked out in 64 bits: with WholeWords 250 the hint says 1000 bytes.
    hint_->setText(
        QStringLiteral("Pass %1, %2 %3 at %4: its page shows the first %5 bytes.")
            .arg(visit.Pass)
            .arg(QLatin1String(kPlanes[visit.Plane]), QString::fromStdString(visit.BandName))
            .arg(visit.Threshold)
            .arg(4 * int64_t(visit.WholeWords)));
    // The slider is set to the visit's WholeWords, the same word count the hint shows as bytes.
    slider_->Slider()->setValue(visit.WholeWords);
}

// The tip has one line per bar set, zero counts included, then the sum over all of them.
QString TPassesPage::TipOf(int pass) const {
    QString tip = QStringLiteral("Pass %1").arg(pass);
    int64_t total = 0;
    for (const QBarSet* set : bars_->barSets()) {
        // An index outside the passes gives an empty tip.
        if (pass < 0 || pass >= set->count()) return {};
        // The values were stored as qreal from whole bit counts, so converting them back to
        // integers gives the counts again.
        const auto bits = int64_t(set->at(pass));
        total += bits;
        tip += QStringLiteral("\n%1: %2 bits").arg(set->label()).arg(bits);
    }
    return tip + QStringLiteral("\nTotal: %1 bits").arg(total);
}

void TPassesPage::ExportCsv(const QString& path) const {
    // The path goes to the file system in its local encoding. An empty reason from WriteOutputFile
    // means the file was written; any other text becomes the exception's message.
    const std::string why =
        WriteOutputFile(QFile::encodeName(path).toStdString(), TraceCsv(*trace_));
    if (!why.empty())
        throw std::runtime_error(QStringLiteral("The file \"%1\" was not written: %2.")
                                     .arg(path, QString::fromStdString(why))
                                     .toStdString());
}
