# Deployment values. docs/settings.md describes them; src/core/Settings.cpp.in compiles them in.

set(FELKO_CONTENT_HOST "content.zerva.example" CACHE STRING "Host of product descriptions and validation data")
set(FELKO_PRODUCT_QUERY_HOST "products.zerva.example" CACHE STRING "Host of the product catalogue")
set(FELKO_FEATURE_ID_PREFIX "com.zerva." CACHE STRING "What every feature id begins with")
set(FELKO_API_KEY "QX_RM_TVB_4_2" CACHE STRING "The x-api-key of a request that names none")

set(FELKO_PACKAGE_PUBLIC_KEY "" CACHE STRING "Base64 X.509 RSA key that package archives are signed for")
set(FELKO_CONFIGURATION_PUBLIC_KEY "" CACHE STRING "Base64 X.509 RSA key that the desktop configuration is signed for")
set(FELKO_PUBLISHER_NAMES "" CACHE STRING "List of accepted signers: lower case, without commas and full stops")

set(FELKO_DOWNLOAD_HOST "" CACHE STRING "Download server whose plain addresses are rewritten to its secure host")
set(FELKO_DOWNLOAD_HOST_LABEL "" CACHE STRING "The label that the download server's name begins with")
set(FELKO_SECURE_DOWNLOAD_HOST_LABEL "" CACHE STRING "The label that replaces it")
set(FELKO_STAGING_DOWNLOAD_HOST "" CACHE STRING "Download server whose plain addresses only change their scheme")

set(FELKO_ENGINE_LOCK_DIGITS "6f1d3c9ab24e47d08c5be7a1930f52d4" CACHE STRING "Names the machine-wide session lock")
set(FELKO_PRODUCT_LOCK_DIGITS "b83e05c7d1fa4962a4470d6c2e9b81f3" CACHE STRING "Names the machine-wide product locks")
set(FELKO_CHECKSUM_LEADING_WORD "Vrelk" CACHE STRING "Five letters that open the session marker's checksum")
set(FELKO_CHECKSUM_TRAILING_WORD "OZU" CACHE STRING "Three capital letters that close the session marker's checksum")
