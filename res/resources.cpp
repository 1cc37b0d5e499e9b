// The program's resource tables: the string table, the two menus, the
// accelerators, the toolbar strip, the icons, the About dialog and the
// properties sheet's pages.
#include "platform/ui/resources.h"

#include <QtCore/qglobal.h>

#include <QCheckBox>
#include <QDialog>
#include <QVBoxLayout>
#include <string>

#include "app/more_options.h"
#include "readers/formats.h"
#include "res/register_resources.h"
#include "res/resource.h"
#include "res/slide_show_template.h"
#include "ui_about_dialog.h"
#include "ui_files_page.h"
#include "ui_general_page.h"
#include "ui_jpeg_page.h"

namespace {

// Fills the platform's resource tables with the program's texts, menus, keys, pictures and dialog
// builders, each entry keyed by a number from res/resource.h. RegisterResources is the way in: it
// makes the embedded picture files available and then calls the helpers here one after another.
// The tables are tied together only by those numbers: a command id in a menu item or an
// accelerator is the same id that finds its text in the string table. A new command therefore
// needs an entry in each table where it is to appear. The dialog entries hold functions that fill
// a widget handed to them, not finished dialogs.
void RegisterStringTable() {
  // The filter-extension field names every format of the formats list.
  const std::string documentStrings = "\nMirave\nMirave\nImage Files (*.jpg;*.gif,*.pcd,*.bmp)\n" +
                                      ImageFilesExtensions() + "\nMiravel.Document\nMiravel Document";
  // The document string has seven fields parted by line breaks, the first of them empty;
  // ImageFilesExtensions() supplies the fifth, so an added or dropped break would shift the fields
  // after it. Its c_str() pointer is good only until this function returns, because
  // documentStrings is a local. In the command texts, the part before the break is the long
  // description and the part after it a short name; some commands, such as ID_FILE_SLIDESHOW, have
  // no short name.
  RegisterStrings({
      {AFX_IDS_APP_TITLE, "Miravel"},
      {AFX_IDS_IDLEMESSAGE, "Ready"},
      {IDR_MAINFRAME, "Miravel"},
      {IDR_MIRAVELTYPE, documentStrings.c_str()},
      {AFX_IDS_OPENFILE, "Open"},
      {AFX_IDS_ALLFILTER, "All Files (*.*)"},

      // Application commands.
      {ID_FILE_OPEN, "Open an existing picture\nOpen"},
      {ID_FILE_CLOSE, "Close the active picture\nClose"},
      {ID_FILE_SLIDESHOW, "Prepare and view a slide show"},
      {ID_OPTIONS_PROPERTIES, "Change Miravel's properties\nProperties"},
      {ID_APP_ABOUT, "Display information about Miravel\nAbout"},
      {ID_APP_EXIT, "Quit the application\nExit"},
      {ID_FILE_MRU_FILE1, "Open this picture"},
      {ID_FILE_MRU_FILE2, "Open this picture"},
      {ID_FILE_MRU_FILE3, "Open this picture"},
      {ID_FILE_MRU_FILE4, "Open this picture"},
      {ID_VIEW_TOOLBAR, "Show or hide the toolbar\nToolbar"},
      {ID_VIEW_STATUS_BAR, "Show or hide the status bar\nStatus Bar"},
      {ID_WINDOW_NEW, "Open another window for the active picture\nNew Window"},
      {ID_WINDOW_ARRANGE, "Arrange the icons of minimized windows\nArrange Icons"},

      // Picture commands.
      {ID_VIEW_ZOOMIN, "Increase the magnification\nZoom"},
      {ID_VIEW_ZOOMOUT, "Zoom back to previous magnification\nUnzoom"},
      {ID_VIEW_ONE_FOR_ONE, "Display the picture using the pixel resolution of the source"},
      {ID_VIEW_NEXT_PICTURE, "Show the next picture of the folder in this window\nNext Picture"},
      {ID_VIEW_PREVIOUS_PICTURE, "Show the previous picture of the folder in this window\nPrevious Picture"},
      {ID_VIEW_ROTATE_LEFT, "Turn the picture a quarter turn anticlockwise\nRotate Left"},
      {ID_VIEW_ROTATE_RIGHT, "Turn the picture a quarter turn clockwise\nRotate Right"},
      {ID_VIEW_FLIP, "Mirror the picture left to right\nFlip"},
      {ID_VIEW_RESIZE_TO_FIT, "Resize the image to better fit the available area\nResize"},
      {ID_VIEW_FULL_SCREEN, "Show this image in full screen mode\nFull Screen"},
      {ID_VIEW_AUTO_BROWSE, "Auto-timed full screen browsing of loaded images"},
      {ID_OPTIONS_BRIGHTER, "Increase the picture's brightness\nBrighter"},
      {ID_OPTIONS_DIMMER, "Decrease the picture's brightness\nDimmer"},
      {ID_OPTIONS_CONTRAST_UP, "Increase the picture's contrast\nContrast+"},
      {ID_OPTIONS_CONTRAST_DOWN, "Decrease the picture's contrast\nContrast-"},
      {ID_OPTIONS_COLOR_UP, "Increase the picture's colorfulness\nColor+"},
      {ID_OPTIONS_COLOR_DOWN, "Decrease the picture's colorfulness\nColor-"},
      {ID_OPTIONS_RED, "Tint the picture towards red\nRed+"},
      {ID_OPTIONS_GREEN, "Tint the picture towards green\nGreen+"},
      {ID_OPTIONS_RESET_BRIGHTNESS, "Reset the picture's brightness to default"},
      {ID_OPTIONS_RESET_CONTRAST, "Reset the picture's contrast to the default"},
      {ID_OPTIONS_RESET_COLOR, "Reset the picture's colorfulness to the default"},
      {ID_OPTIONS_RESET_TINT, "Reset the picture's tint to the default"},
  });
}

// The File menu of both menus; the picture menu adds Close.
std::vector<MenuItem> FileMenu(bool withClose) {
  // An & marks the letter that follows it as the menu key, and the text after the tab is only the
  // shortcut's label. The key itself is bound in RegisterResources, so a changed shortcut has to
  // be changed in both places.
  std::vector<MenuItem> items = {Item("&Open...\tCtrl+O", ID_FILE_OPEN), Item("Slideshow...", ID_FILE_SLIDESHOW)};
  // Added before the first separator, so Close stands in the group of Open and Slideshow: seven
  // entries with it, six without.
  if (withClose) items.push_back(Item("&Close", ID_FILE_CLOSE));
  items.push_back(Separator());
  // One entry, under the first of the four recent-file ids; the string table has a text for each
  // of the four.
  items.push_back(Item("Recent File", ID_FILE_MRU_FILE1));
  items.push_back(Separator());
  items.push_back(Item("E&xit", ID_APP_EXIT));
  return items;
}

// clang-format off
void RegisterMenus() {
  // No picture window active.
  RegisterMenu(IDR_MAINFRAME, {
      Popup("&File", FileMenu(false)),
      Popup("&View", {
          Item("&Toolbar", ID_VIEW_TOOLBAR),
          Item("&Status Bar", ID_VIEW_STATUS_BAR),
      }),
      Popup("Options", {
          Item("Properties...", ID_OPTIONS_PROPERTIES),
      }),
      Popup("&Help", {
          Item("&About Miravel...", ID_APP_ABOUT),
      }),
  });
  // A picture window active.
  RegisterMenu(IDR_MIRAVELTYPE, {
      Popup("&File", FileMenu(true)),
      Popup("&View", {
          Item("Zoom In\tF9", ID_VIEW_ZOOMIN),
          Item("Zoom Out\tF10", ID_VIEW_ZOOMOUT),
          Separator(),
          Item("Auto-browse Images", ID_VIEW_AUTO_BROWSE),
          Item("Full Screen View", ID_VIEW_FULL_SCREEN),
          Separator(),
          Item("One-for-One Mapping", ID_VIEW_ONE_FOR_ONE),
          Item("Resize to fit main window", ID_VIEW_RESIZE_TO_FIT),
          Separator(),
          Item("&Toolbar", ID_VIEW_TOOLBAR),
          Item("&Status Bar", ID_VIEW_STATUS_BAR),
          Separator(),
          Item("Next Picture\tSpace", ID_VIEW_NEXT_PICTURE),
          Item("Previous Picture\tBackSpace", ID_VIEW_PREVIOUS_PICTURE),
          Separator(),
          Item("Rotate Left", ID_VIEW_ROTATE_LEFT),
          Item("Rotate Right", ID_VIEW_ROTATE_RIGHT),
          Item("Flip", ID_VIEW_FLIP),
      }),
      Popup("Options", {
          Item("Brighter+", ID_OPTIONS_BRIGHTER),
          Item("Brighter-", ID_OPTIONS_DIMMER),
          Item("Contrast+", ID_OPTIONS_CONTRAST_UP),
          Item("Contrast-", ID_OPTIONS_CONTRAST_DOWN),
          Item("Color+", ID_OPTIONS_COLOR_UP),
          Item("Color-", ID_OPTIONS_COLOR_DOWN),
          Item("Red+", ID_OPTIONS_RED),
          Item("Green+", ID_OPTIONS_GREEN),
          Separator(),
          Item("Reset Brightness", ID_OPTIONS_RESET_BRIGHTNESS),
          Item("Reset Contrast", ID_OPTIONS_RESET_CONTRAST),
          Item("Reset Color", ID_OPTIONS_RESET_COLOR),
          Item("Reset Red/Green Tint", ID_OPTIONS_RESET_TINT),
          Separator(),
          Item("Properties...", ID_OPTIONS_PROPERTIES),
      }),
      Popup("&Window", {
          Item("&New Window", ID_WINDOW_NEW),
          Item("&Arrange Icons", ID_WINDOW_ARRANGE),
      }),
      Popup("&Help", {
          Item("&About Miravel...", ID_APP_ABOUT),
      }),
  });
}
// clang-format on

// The page "More": a check box for each added option, in the table's order.
void BuildMorePage(QWidget* page) {
  page->setWindowTitle("More");
  // Built with the page as its parent, the layout installs itself on the page and is deleted with
  // it.
  auto* layout = new QVBoxLayout(page);
  // The page follows the table: a row added to kMoreOptions gets its box without a change here.
  for (const MoreOption& option : kMoreOptions) {
    // The page owns the box, so nothing here deletes it.
    auto* box = new QCheckBox(QString::fromUtf8(option.text), page);
    // The control's number travels with the box as the property "id"; an option with id 1100 gets
    // the int 1100. Code that looks for the box by number depends on this exact property name.
    box->setProperty("id", static_cast<int>(option.id));
    layout->addWidget(box);
  }
  // Must come after the last box: the stretch takes the spare height, which keeps the boxes
  // together at the top of a tall page.
  layout->addStretch();
}

void RegisterDialogs() {
  RegisterDialogTemplate(IDD_ABOUTBOX, [](QWidget* dialog) {
    // The form object holds only pointers to the controls. The controls themselves become children
    // of the dialog, so they live on when the form goes out of scope.
    Ui::AboutDialog form;
    // The cast is unchecked: setupUi needs a QDialog here, so this template must only be given a
    // widget that really is one.
    form.setupUi(static_cast<QDialog*>(dialog));
  });
  RegisterDialogTemplate(IDD_SLIDESHOW, BuildSlideShowTemplate);
  // The properties sheet's pages.
  RegisterDialogTemplate(IDD_GEN_PROPERTIES, [](QWidget* page) { Ui::GeneralPage().setupUi(page); });
  // The temporary form ends with the statement, while the controls it made stay with the page. A
  // plain QWidget is enough for a page, so no cast is needed.
  RegisterDialogTemplate(IDD_JPEG_PROPERTIES, [](QWidget* page) { Ui::JpegPage().setupUi(page); });
  RegisterDialogTemplate(IDD_FILES_PROPERTIES, [](QWidget* page) { Ui::FilesPage().setupUi(page); });
  RegisterDialogTemplate(IDD_MORE_PROPERTIES, BuildMorePage);
}

}  // namespace

void RegisterResources() {
  // Registers the compiled-in files, which the ":/res/" paths below name; it comes first so that
  // those paths can be opened. The argument is the base name of the Qt resource file, and the
  // macro cannot be used inside a namespace, so it has to stay in this function.
  Q_INIT_RESOURCE(resources);
  RegisterStringTable();
  // The picture menu's labels F9, F10, Space and BackSpace have their bindings in the accelerator
  // list that follows.
  RegisterMenus();
  // After the three of old: further keys of the zoom commands, of the
  // folder's steps and of Exit. They belong to the main window: in full
  // screen Space, BackSpace, + and - are characters, which end it.
  RegisterAccelerators(IDR_MAINFRAME, {{"Ctrl+O", ID_FILE_OPEN},
                                       {"F9", ID_VIEW_ZOOMIN},
                                       {"F10", ID_VIEW_ZOOMOUT},
                                       {"+", ID_VIEW_ZOOMIN},
                                       {"-", ID_VIEW_ZOOMOUT},
                                       {"Space", ID_VIEW_NEXT_PICTURE},
                                       {"Backspace", ID_VIEW_PREVIOUS_PICTURE},
                                       {"Ctrl++", ID_VIEW_ZOOMIN},
                                       {"Ctrl+=", ID_VIEW_ZOOMIN},
                                       {"Ctrl+-", ID_VIEW_ZOOMOUT},
                                       {"Ctrl+Q", ID_APP_EXIT}});
  // 12 images of 16 x 15; the toolbar's 11 buttons take the first 11 in order.
  RegisterBitmap(IDR_MAINFRAME, ":/res/toolbar.png", 16, 15);
  // IDR_MAINFRAME also numbers a string, a menu, the accelerators and the toolbar bitmap, so a
  // number is unique only within its kind of resource.
  RegisterIcon(IDR_MAINFRAME, ":/res/icons/miravel-64.png");
  RegisterIcon(IDR_MIRAVELTYPE, ":/res/icons/miravel-document-64.png");
  RegisterDialogs();
}
