/*
 * Builds the about box in its constructor: three texts, a notice and an OK button in one column,
 * then a fixed size and a centred position. Nothing runs afterwards except closing, which Qt
 * handles.
 */
#include "ui/AboutWin.h"

#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace Pramo {

AboutWin::AboutWin(QWidget* n_Parent)
    : QDialog(n_Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
  // The dialog has to be created with new, and a pointer to it must not be used after it closes.
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  setWindowTitle(QStringLiteral("About Pramo Volume RayCaster"));

  lab_GeneralInfo = new QLabel(
      QStringLiteral(
          "Pramo Volume RayCaster is an interactive software ray caster for segmented volume data, "
          "with direct, two-level and importance-driven volume rendering. It was made as a "
          "visualisation project of the Pramo team."),
      this);
  lab_GeneralInfo->setWordWrap(true);

  lab_NamesDescription = new QLabel(QStringLiteral("The program was designed and written by:"), this);

  lab_Names = new QLabel(QStringLiteral("The Pramo developers"), this);
  QFont bold = lab_Names->font();
  bold.setBold(true);
  lab_Names->setFont(bold);
  lab_Names->setAlignment(Qt::AlignCenter);

  lab_Notice = new QLabel(QStringLiteral("Menus and tool bars are built with the Qt toolkit."), this);
  lab_Notice->setFrameStyle(QFrame::Box | QFrame::Plain);
  lab_Notice->setLineWidth(1);
  lab_Notice->setAlignment(Qt::AlignCenter);
  lab_Notice->setWordWrap(true);

  but_Close = new QPushButton(QStringLiteral("OK"), this);
  but_Close->setDefault(true);
  // OK takes the same path as the close button of the title bar, so both end in the deletion set
  // above.
  connect(but_Close, &QPushButton::clicked, this, &QDialog::close);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lab_GeneralInfo);
  layout->addWidget(lab_NamesDescription);
  layout->addWidget(lab_Names);
  layout->addWidget(lab_Notice);
  // The alignment keeps the button at its natural width instead of stretching it across the
  // column.
  layout->addWidget(but_Close, 0, Qt::AlignHCenter);
  setFixedSize(292, 266);

  // Without a screen the position is left to the window system. The size is fixed before this, so
  // width() and height() are final: the offset is (146, 133).
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
}

}  // namespace Pramo
