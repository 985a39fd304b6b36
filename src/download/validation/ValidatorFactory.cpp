#include "download/validation/ValidatorFactory.h"

#include "core/xml/XMLParser.h"
#include "download/validation/MD5Validator.h"
#include "download/validation/SHA256Validator.h"

ValidatorFactory::ValidatorFactory(yova::AbstractLogger* logger) noexcept
    : log_(LogChannel(L"YovaUtils", L"ValidatorFactory").through(logger))
{
}

std::unique_ptr<ValidatorBase> ValidatorFactory::createFromPath(const std::wstring& xmlPath) const
{
    XMLParser xml;
    std::wstring type;
    if (!xml.initWithXMLPath(xmlPath) || !xml.stringValueForXQuery(L"//validationInfo/algorithm", type))
        return nullptr;

    std::unique_ptr<ValidatorBase> validator = createFromType(type);
    if (validator && !validator->initialize(xmlPath)) {
        log_.in(L"createFromPath").warn(L"Validator could not be initialized");
        return nullptr;
    }
    return validator;
}

std::unique_ptr<ValidatorBase> ValidatorFactory::createFromType(const std::wstring& type) const
{
    const LogChannel log = log_.in(L"createFromType");
    log.info(L"createFromType Validator type is %s", type);
    if (type == SHA256Validator::kType)
        return std::make_unique<SHA256Validator>();
    if (type == MD5Validator::kType)
        return std::make_unique<MD5Validator>();
    log.warn(L"Validator type (%s) is not defined", type);
    return nullptr;
}
