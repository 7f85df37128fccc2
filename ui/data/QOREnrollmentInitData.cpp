/*
 * Builds the enrollment screen's data from two texts, each stored whole through its own setter.
 */
#include "qor/ui/data/QOREnrollmentInitData.h"

namespace qor::inline v2 {

std::shared_ptr<QOREnrollmentInitData> QOREnrollmentInitData::initWithTitle(Text title, Text description) {
  auto data = std::shared_ptr<QOREnrollmentInitData>(new QOREnrollmentInitData);
  data->setBindingDeviceTitle(std::move(title));
  data->setBindingDeviceDescription(std::move(description));
  return data;
}

}  // namespace qor
