#include "download/validation/MD5Validator.h"

#include "core/Handles.h"

#include <wincrypt.h>

namespace {

constexpr std::size_t kDigestSize = 16;

void releaseProvider(HCRYPTPROV provider)
{
    CryptReleaseContext(provider, 0);
}

using UniqueProvider = UniqueResource<HCRYPTPROV, releaseProvider>;

UniqueProvider acquireProvider()
{
    // The container is missing on first use, when several threads race to create it. A digest needs no keys, so
    // whoever loses, or may not create one at all, does without.
    constexpr const wchar_t* kContainer = L"ORHfdJnqpxtwxk";
    HCRYPTPROV provider = 0;
    const auto acquire = [&](const wchar_t* container, DWORD flags) {
        return CryptAcquireContextW(&provider, container, nullptr, PROV_RSA_FULL, flags);
    };
    const bool acquired =
        acquire(kContainer, 0) || acquire(kContainer, CRYPT_NEWKEYSET) || acquire(nullptr, CRYPT_VERIFYCONTEXT);
    return UniqueProvider(acquired ? provider : 0);
}

} // namespace

std::optional<ValidatorBase::DigestBytes> MD5Validator::getSignatureOfData(std::string_view bytes) const
{
    const auto fail = [this](LogFormat<> reason) {
        log(L"getSignatureOfData", L"Type1Validator").error(reason);
        return std::nullopt;
    };

    const UniqueProvider provider = acquireProvider();
    if (!provider)
        return fail(L"Failed in  acquire context in getSignatureOfData");
    UniqueResource<HCRYPTHASH, CryptDestroyHash> hash;
    if (!CryptCreateHash(provider.get(), CALG_MD5, 0, 0, hash.put()))
        return fail(L"Failed in creating hash in getSignatureOfData");
    if (!CryptHashData(hash.get(), reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), 0))
        return fail(L"Failed in creating hash data in getSignatureOfData");

    DigestBytes digest(kDigestSize);
    DWORD size = kDigestSize;
    if (!CryptGetHashParam(hash.get(), HP_HASHVAL, digest.data(), &size, 0))
        return fail(L"Failed in getting hash param in getSignatureOfData");
    return digest;
}
