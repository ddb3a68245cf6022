#pragma once

#include <QObject>

inline const char* where() { return __FILE__; }

// moc's file includes this header.
class Fixture : public QObject {
  Q_OBJECT
 public:
  const char* here() const;
};
