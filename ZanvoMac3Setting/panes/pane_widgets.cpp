#include "ZanvoMac3Setting/panes/pane_widgets.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>

#include "ZanvoMac3Setting/panes/bindings.h"

namespace zanvo::setting {

QWidget* widgetRow(QWidget* parent, std::initializer_list<QWidget*> widgets) {
  auto* line = new QWidget(parent);
  auto* layout = new QHBoxLayout(line);
  layout->setContentsMargins(0, 0, 0, 0);
  for (QWidget* w : widgets) layout->addWidget(w);
  layout->addStretch(1);
  return line;
}

QCheckBox* boundCheckBox(QWidget* parent, const char* title, Bindable<bool>& property) {
  auto* box = new QCheckBox(QString::fromUtf8(title), parent);
  bindCheckBox(box, property);
  return box;
}

QPushButton* helpButton(QWidget* parent, PopOver& popOver, std::string_view text) {
  auto* button = new QPushButton(QStringLiteral("?"), parent);
  button->setFixedWidth(28);
  button->setToolTip(QStringLiteral("帮助"));
  const QString help = qText(text);
  QObject::connect(button, &QPushButton::clicked, button,
                   [button, help, &popOver] { popOver.show(help, button, PopOverEdge::minY); });
  return button;
}

}  // namespace zanvo::setting
