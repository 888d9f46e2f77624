// The folder chooser.
#include "app/Unit2.h"

#include "ui_Unit2.h"

#include <QDir>
#include <QFileSystemModel>
#include <QStorageInfo>
#include <QStyle>

TBrowse::TBrowse(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TBrowse>()), folders_(new QFileSystemModel(this)) {
    ui->setupUi(this);
    // A fixed size together with the fixed-size hint below means the dialog cannot be resized, so
    // the list and buttons keep the layout the form gives them.
    setFixedSize(280, 370);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    ui->BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    ui->BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));

    // The drives of this system: the home folder first, then the roots of the mounted file systems.
    QStringList roots{QDir::homePath()};
    // The contains() test keeps each root once, for example when the home folder is itself a mount
    // root or when two mounted volumes report the same root path.
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady() && !roots.contains(volume.rootPath()))
            roots << volume.rootPath();
    ui->DriveComboBox1->addItems(roots);

    // Only folders are listed, and "." and ".." are left out, so the tree holds real subfolders
    // alone.
    folders_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    // The model loads from the file system's root, so that index() can find any drive's root and
    // any folder under it.
    folders_->setRootPath(QDir::rootPath());
    ui->DirectoryListBox1->setModel(folders_);
    // Columns 1 and up (the file system model's size, type and date) are hidden, leaving just the
    // names.
    for (int column = 1; column < folders_->columnCount(); ++column)
        ui->DirectoryListBox1->hideColumn(column);

    connect(ui->DriveComboBox1, &QComboBox::currentIndexChanged, this, &TBrowse::ShowDrive);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TBrowse::BitBtn1Click);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    // The combo box got its items before the signal was connected, so no currentIndexChanged
    // reached ShowDrive; this call shows the first root, the home folder.
    ShowDrive(0);
}

TBrowse::~TBrowse() = default;

void TBrowse::ShowDrive(int index) {
    const QString root = ui->DriveComboBox1->itemText(index);
    // index(root) finds the folder by its path; as the root index of the tree, only its subfolders
    // are shown, and it is also selected, so SelectedFolder() returns the root until another
    // folder is picked.
    const QModelIndex top = folders_->index(root);
    ui->DirectoryListBox1->setRootIndex(top);
    ui->DirectoryListBox1->setCurrentIndex(top);
}

void TBrowse::SelectFolder(const QString& path) {
    const QString folder = QDir(path).absolutePath();
    int best = -1;
    qsizetype bestLength = -1;
    // The longest root that holds the folder wins. For "/home/ann/docs" with roots "/home/ann" and
    // "/", both match, and "/home/ann" (9 characters) beats "/" (1). A root already ending in '/'
    // is not given a second one, so "/" matches as "/", not "//".
    for (int i = 0; i < ui->DriveComboBox1->count(); ++i) {
        const QString root = ui->DriveComboBox1->itemText(i);
        const bool inside =
            folder == root || folder.startsWith(root.endsWith(u'/') ? root : root + u'/');
        if (inside && root.size() > bestLength) {
            best = i;
            bestLength = root.size();
        }
    }
    // When the index changes, ShowDrive runs through the signal and resets the tree to the root;
    // the folder is selected only after that, so the reset does not undo it.
    if (best >= 0) ui->DriveComboBox1->setCurrentIndex(best);
    const QModelIndex index = folders_->index(folder);
    ui->DirectoryListBox1->setCurrentIndex(index);
    ui->DirectoryListBox1->scrollTo(index);
}

QString TBrowse::SelectedFolder() const {
    const QModelIndex current = ui->DirectoryListBox1->currentIndex();
    // With nothing selected in the tree, the drive box's text stands in, so the result is not
    // empty while a root is listed.
    if (current.isValid()) return folders_->filePath(current);
    return ui->DriveComboBox1->currentText();
}

void TBrowse::BitBtn1Click() {
    ChosenFolder = SelectedFolder();
    accept();
}
