// Includes for the test of cmake/check_includes.cmake; never compiled. Under
// the rule "FORBID Qt,cli,ui,app,runs" the first seven break it; under
// "FORBID cli,ui", which allows Qt, the fourth and fifth.
// clang-format off
#include <QString>
#include <QtCore/QObject>
#include <qglobal.h>
#include "cli/options.h"
#include "../../../ui/tbody.h"
  #  include <app/application.h>
#include "runs/state_file.h"  // a comment; with a semicolon
#include <queue>
#include <mpfr.h>
#include "simulation/extended.h"
#include "client.h"
#include "../../../simulation/stepping.h"
