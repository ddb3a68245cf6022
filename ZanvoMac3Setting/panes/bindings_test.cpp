#include "ZanvoMac3Setting/panes/bindings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QRadioButton>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zanvo::setting {
namespace {

// A property kept in `value`, each of its setter's runs counted.
template <typename T>
struct Stored {
  T value{};
  std::vector<T> stores;
  Bindable<T> property{"stored", [this] { return value; }, [this](const T& v) {
                         stores.push_back(v);
                         value = v;
                       }};
};

// The ways a user changes a checkable button: the mouse, the keyboard, and
// a screen reader's Toggle (Qt's accessible action toggles without a click).
struct Means {
  const char* name;
  std::function<void(QAbstractButton*)> use;
};
const Means kMeans[] = {
    {"click", [](QAbstractButton* b) { b->click(); }},
    {"space", [](QAbstractButton* b) { QTest::keyClick(b, Qt::Key_Space); }},
    {"toggle", [](QAbstractButton* b) { b->toggle(); }},
    {"setChecked", [](QAbstractButton* b) { b->setChecked(!b->isChecked()); }},
};

TEST(BindingsTest, ACheckBoxStoresTheUsersCheckOnceByAnyMeans) {
  for (const Means& means : kMeans) {
    SCOPED_TRACE(means.name);
    Stored<bool> stored;
    QCheckBox box;
    bindCheckBox(&box, stored.property);
    means.use(&box);
    EXPECT_EQ(stored.stores, std::vector<bool>{true});
    means.use(&box);
    EXPECT_EQ(stored.stores, (std::vector<bool>{true, false}));
    EXPECT_FALSE(box.isChecked());
  }
}

TEST(BindingsTest, ARadioGroupStoresTheUsersChoiceOnceByAnyMeans) {
  for (const Means& means : kMeans) {
    SCOPED_TRACE(means.name);
    Stored<int> stored;
    QWidget pane;
    QButtonGroup group;
    for (int id = 0; id < 3; ++id) group.addButton(new QRadioButton(QString::number(id), &pane), id);
    bindButtonGroup(&group, stored.property);
    ASSERT_TRUE(group.button(0)->isChecked());
    means.use(group.button(2));
    EXPECT_EQ(stored.stores, std::vector<int>{2});
    EXPECT_EQ(group.checkedId(), 2);
  }
}

// The program showing a value (loading, or the input method's change heard)
// stores nothing; a click on the chosen button stores it again, as clicks
// always did.
TEST(BindingsTest, TheProgramsOwnChangesAreNotTheUsers) {
  Stored<bool> flag;
  QCheckBox box;
  bindCheckBox(&box, flag.property);
  flag.value = true;
  flag.property.announce();
  EXPECT_TRUE(box.isChecked());
  EXPECT_TRUE(flag.stores.empty());

  Stored<int> mode;
  QWidget pane;
  QButtonGroup group;
  for (int id = 0; id < 3; ++id) group.addButton(new QRadioButton(QString::number(id), &pane), id);
  bindButtonGroup(&group, mode.property);
  mode.value = 1;
  mode.property.announce();
  EXPECT_EQ(group.checkedId(), 1);
  EXPECT_TRUE(mode.stores.empty());
  group.button(1)->click();
  EXPECT_EQ(mode.stores, std::vector<int>{1});
}

// A setter that refuses the value: the control shows the value in force
// again, without storing it a second time.
TEST(BindingsTest, ARefusedCheckIsShownUndoneWithoutALoop) {
  int runs = 0;
  Bindable<bool> locked("locked", [] { return false; }, [&](const bool&) { ++runs; });
  QCheckBox box;
  bindCheckBox(&box, locked);
  box.toggle();
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(box.isChecked());
}

}  // namespace
}  // namespace zanvo::setting
