# The tests' own deployment values. The key pairs are made here, so that no private key is ever committed.

set(FELKO_TEST_KEYS "${PROJECT_BINARY_DIR}/bin/keys")
file(MAKE_DIRECTORY "${FELKO_TEST_KEYS}")

# Leaves the private key in keys/NAME.der (PKCS #8) and the Base64 public key in the variable.
function(felko_make_test_key name variable)
    set(key "${FELKO_TEST_KEYS}/${name}.der")
    if(NOT EXISTS "${key}")
        execute_process(
            COMMAND openssl genpkey -quiet -algorithm RSA -pkeyopt rsa_keygen_bits:3072 -pkeyopt rsa_keygen_pubexp:17
            COMMAND openssl pkcs8 -topk8 -nocrypt -outform DER -out "${key}.new"
            COMMAND_ERROR_IS_FATAL ANY)
        file(RENAME "${key}.new" "${key}")
    endif()
    execute_process(
        COMMAND openssl pkey -inform DER -in "${key}" -pubout -outform DER
        COMMAND base64 -w0
        OUTPUT_VARIABLE public_key
        COMMAND_ERROR_IS_FATAL ANY)
    set(${variable} "${public_key}" PARENT_SCOPE)
endfunction()

felko_make_test_key(package FELKO_PACKAGE_PUBLIC_KEY)
felko_make_test_key(configuration FELKO_CONFIGURATION_PUBLIC_KEY)

# Even a test that forgets to name its server stays on this machine.
set(FELKO_CONTENT_HOST "localhost")
set(FELKO_PRODUCT_QUERY_HOST "127.0.0.1")

set(FELKO_PUBLISHER_NAMES "zerva test inc" "zerva test incorporated")
set(FELKO_DOWNLOAD_HOST "files.zerva.example")
set(FELKO_DOWNLOAD_HOST_LABEL "files")
set(FELKO_SECURE_DOWNLOAD_HOST_LABEL "secure-files")
set(FELKO_STAGING_DOWNLOAD_HOST "staging.zerva.example")
