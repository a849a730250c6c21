// The texts of the SQL monitor: the description of a component, the lines
// of connects, transactions and statements, and the listing of a
// statement's parameters with the type and value text of each.
//
// Plain C++, no state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dataaccess/dataset/Params.h"
#include "dataaccess/storage/Variant.h"

namespace calvora {

// A parameter as the listing sees it. Parameters of the Oracle kind carry
// more than the generic ones; the fields after |oracle| are theirs.
struct TMonitorParam {
  std::string name;
  int dataType = ftUnknown;  // a TFieldType code
  TParamType paramType = ptUnknown;
  bool isNull = true;
  std::string text;  // the value as text; date-times in the user's short form
  int size = 0;
  bool oracle = true;
  bool plsqlTable = false;
  int length = 1;                       // elements of a parameter array or PL/SQL table
  int64_t lobSize = 0;                  // of a LOB value
  std::string fileDirectory, fileName;  // of a file locator
  std::string objectType;               // the object type's name; empty when not set
  int elementCount = 0;                 // of a varying array or nested table
};

// |param| as the listing sees it; date-time values become text in the
// order of |dates|.
TMonitorParam MonitorParamOf(const TParam& param, bool oracle, const TShortDateFormat& dates);

// The parameters of a statement as the monitor lists them: of the Oracle
// kind (every statement comes from an Oracle SQL object or data set), dates
// in the user's short form. Empty for null.
std::vector<TMonitorParam> MonitorParamsOf(const TParams* params);

// The date, then " hh:mm:ss" unless the time is midnight, in the order of
// |format| with "/" between the parts ("31/12/2024 13:05:00").
std::string DateTimeText(TDateTime value, const TShortDateFormat& format);

std::string ParamDirectionText(TParamType type);
std::string ParamTypeText(const TMonitorParam& param);
std::string ParamValueText(const TMonitorParam& param);
// One line per parameter, ":NAME(TYPE,DIRECTION)=VALUE", each followed by
// " " CR LF; trailing blanks and line ends of the whole removed.
std::string ParamListing(const std::vector<TMonitorParam>& params);

// An object as the component description names it.
struct TMonitoredName {
  std::string name;
  const void* identity = nullptr;
};

// The object identity in upper-case hexadecimal, at least 8 digits.
std::string IdentityText(const void* identity);
// " [NAME$IDENTITY] ", or " [NAME$IDENTITY; SESSION$IDENTITY] " for an
// object attached to a session.
std::string ComponentDescription(const TMonitoredName& component, const TMonitoredName* session);

}  // namespace calvora
