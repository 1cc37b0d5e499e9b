// Dialog template 1537 (see slide_show_template.h), laid out as the classic
// Open dialog: name box and files on the left, folders and drives in the
// middle, the buttons on the right; the slide list spans the width below.
#include "res/slide_show_template.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/kernel/kernel.h"
#include "platform/ui/dialog_controls.h"
#include "platform/ui/file_dialog.h"
#include "res/resource.h"

namespace {

// Builds the slide-show dialog's widgets in code and tags those that the program must reach with a
// numeric id, kept as a dynamic property. The helpers create widgets without a parent, and
// BuildSlideShowTemplate places them in nested layouts. They pass to the dialog when those layouts
// join the outer one, so from then on the dialog owns and deletes them. No signals are connected
// here; behaviour is left to whoever looks the controls up.
template <class T>
T* WithId(T* control, int id) {
  control->setProperty("id", id);
  return control;
}

// The ampersand in the text marks the Alt key that moves the focus to the buddy, so the buddy must
// be created before its label.
QLabel* Label(const char* text, QWidget* buddy) {
  auto* label = new QLabel(QString::fromUtf8(text));
  label->setBuddy(buddy);
  return label;
}

// The folder shown, cut in the middle where it is longer than the room the
// dialog's other controls give it: a deep folder must not widen the dialog
// past the screen. (The platform puts the whole path in its tooltip.)
class FolderLabel : public QLabel {
 public:
  QSize sizeHint() const override { return QSize(fontMetrics().averageCharWidth(), QLabel::sizeHint().height()); }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QRect room = contentsRect();
    painter.drawText(room, static_cast<int>(alignment()),
                     fontMetrics().elidedText(text(), Qt::ElideMiddle, room.width()));
  }
};

QListWidget* ListBox(int id, QAbstractItemView::SelectionMode mode) {
  auto* list = WithId(new QListWidget, id);
  list->setSelectionMode(mode);
  return list;
}

}  // namespace

void BuildSlideShowTemplate(QWidget* dialog) {
  dialog->setWindowTitle("Open");
  auto* name = WithId(new QLineEdit, edt1);
  auto* files = ListBox(lst1, QAbstractItemView::ExtendedSelection);
  auto* folder = WithId(new FolderLabel, stc1);
  auto* folders = ListBox(lst2, QAbstractItemView::SingleSelection);
  auto* types = WithId(new QComboBox, cmb1);
  auto* drives = WithId(new QComboBox, cmb2);
  auto* ok = WithId(new QPushButton("OK"), IDOK);
  ok->setDefault(true);
  auto* cancel = WithId(new QPushButton("Cancel"), IDCANCEL);
  auto* help = WithId(new QPushButton("&Help"), pshHelp);
  auto* readOnly = WithId(new QCheckBox("&Read Only"), chx1);
  auto* network = WithId(new QPushButton("Net&work..."), psh14);

  auto* grid = new QGridLayout;
  grid->addWidget(Label("File &Name:", name), 0, 0);
  grid->addWidget(name, 1, 0);
  grid->addWidget(files, 2, 0, 2, 1);
  grid->addWidget(Label("&Directories:", folders), 0, 1);
  grid->addWidget(folder, 1, 1);
  grid->addWidget(folders, 2, 1, 2, 1);
  grid->addWidget(Label("List Files of &Type:", types), 4, 0);
  grid->addWidget(types, 5, 0);
  grid->addWidget(Label("Dri&ves:", drives), 4, 1);
  grid->addWidget(drives, 5, 1);
  auto* buttons = new QVBoxLayout;
  for (QWidget* button : {static_cast<QWidget*>(ok), static_cast<QWidget*>(cancel), static_cast<QWidget*>(help),
                          static_cast<QWidget*>(readOnly)})
    buttons->addWidget(button);
  buttons->addStretch();
  grid->addLayout(buttons, 1, 2, 3, 1);
  grid->addWidget(network, 5, 2);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);

  auto* slides = ListBox(IDC_SLIDE_LIST, QAbstractItemView::ExtendedSelection);
  slides->setProperty(kListBoxSortedProperty, true);
  auto* slideButtons = new QVBoxLayout;
  slideButtons->addWidget(WithId(new QPushButton("Add"), IDC_SLIDE_ADD));
  slideButtons->addWidget(WithId(new QPushButton("Add All"), IDC_SLIDE_ADD_ALL));
  slideButtons->addWidget(WithId(new QPushButton("Remove"), IDC_SLIDE_REMOVE));
  slideButtons->addWidget(WithId(new QPushButton("Remove All"), IDC_SLIDE_REMOVE_ALL));
  slideButtons->addStretch();
  auto* below = new QHBoxLayout;
  below->addWidget(slides, 1);
  below->addLayout(slideButtons);

  auto* outer = new QVBoxLayout(dialog);
  outer->addLayout(grid, 3);
  outer->addLayout(below, 2);
  dialog->resize(640, 520);
}
