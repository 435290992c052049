#include "app/ToolWindows.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace Pramo {

namespace {

/// Stands in for a tool window that is not built yet: a window with its title that unchecks
/// the main window's items when it closes.
class PlaceholderToolWindow : public QWidget {
 public:
  PlaceholderToolWindow(const QString& n_Title, const ToolWindowContext& n_Context)
      : QWidget(n_Context.parent, Qt::Window),
        m_MenuItem(n_Context.menuItem),
        m_ToolBarItem(n_Context.toolBarItem) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(n_Title);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("This tool window is not available yet."), this);
    layout->addWidget(label);
    resize(360, 120);
  }

 protected:
  void closeEvent(QCloseEvent* n_Event) override {
    if (m_MenuItem) m_MenuItem->setChecked(false);
    if (m_ToolBarItem) m_ToolBarItem->setChecked(false);
    QWidget::closeEvent(n_Event);
  }

 private:
  QPointer<QAction> m_MenuItem;
  QPointer<QAction> m_ToolBarItem;
};

ToolWindow placeholder(const QString& n_Title, const ToolWindowContext& n_Context) {
  auto* window = new PlaceholderToolWindow(n_Title, n_Context);
  window->show();
  return {window, [] { return false; }};
}

}  // namespace

ToolWindow createTransferFuncWin(const ToolWindowContext& n_Context, int n_ObjectIndex,
                                 const std::shared_ptr<Volume::DataStructures::Transferfunction>& n_Input,
                                 const std::string& n_TitleAddition) {
  (void)n_ObjectIndex;
  (void)n_Input;
  return placeholder(QStringLiteral("Transfer Function Editor ") + QString::fromStdString(n_TitleAddition),
                     n_Context);
}

ToolWindow createSliceViewer(const ToolWindowContext& n_Context, const std::string& n_FileName) {
  return placeholder(QStringLiteral("Slice Viewer - ") + QString::fromStdString(n_FileName), n_Context);
}

ToolWindow createAnimationWin(const ToolWindowContext& n_Context, const std::string& n_FileName,
                              const AnimationSetUp& n_SetUp) {
  (void)n_SetUp;
  return placeholder(QStringLiteral("Animation Editor - ") + QString::fromStdString(n_FileName), n_Context);
}

}  // namespace Pramo
