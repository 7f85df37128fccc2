// What a host app includes to use the SDK: the facade QORModule with the values it hands out and
// takes (status codes and their names, the transaction summary, tenants, themes, texts of the native
// screens, the cross-platform UI module's contract), the exported constants and the version, and the
// platform's main queue, which the host app runs and on which every completion arrives.
#pragma once

#include "qor/KivAbstractCore/CustomFontConfig.h"
#include "qor/KivAbstractCore/KivApi.h"
#include "qor/KivAbstractCore/LocalFontConfig.h"
#include "qor/KivAbstractCore/LocalStorageCustomFontConfig.h"
#include "qor/common/actions/QORStatus.h"
#include "qor/common/log/QORLog.h"
#include "qor/common/theme/QORTheme.h"
#include "qor/common/theme/QORThemeKeys.h"
#include "qor/platform/Queue.h"
#include "qor/platform/ui/Application.h"
#include "qor/sdk/QORConstants.h"
#include "qor/sdk/QORModule.h"
#include "qor/sdk/QORVersion.h"
#include "qor/sdk/TransactionInfo.h"
#include "qor/sdk/resources/DefaultResourceProvider.h"
#include "qor/sdk/resources/ResourceProvider.h"
#include "qor/sdk/tenants/QORTenant.h"
