# The web addresses the program knows: the maker's site, three partner sites
# and the identifiers that go with them, and the About window's name and address.
# They are build-time settings; the defaults are reserved example domains, so a
# build that sets nothing can never reach a real host.
set(NOKTAVEL_MAKER_HOST "noktavel.example" CACHE STRING
    "Host of the maker's site (update marker, news, feedback); may carry :port")
set(NOKTAVEL_BOOKMAKER_HOST "bookmaker.example" CACHE STRING "Host of the first banner's site (HTTPS); may carry :port")
set(NOKTAVEL_FREELANCE_HOST "freelance.example" CACHE STRING "Host of the second banner's site; may carry :port")
set(NOKTAVEL_COUPON_HOST "coupons.example" CACHE STRING "Host of the third banner's site; may carry :port")
set(NOKTAVEL_BOOKMAKER_REF "example-ref" CACHE STRING "The maker's referral identifier at the first banner's site (wm=)")
set(NOKTAVEL_FREELANCE_REF "example-ref" CACHE STRING "The maker's referral identifier at the second banner's site (ref=)")
set(NOKTAVEL_COUPON_PARTNER "example-partner" CACHE STRING "The maker's partner identifier at the third banner's site (utm_source=)")
set(NOKTAVEL_MAKER_NAME "Example Maker" CACHE STRING "The maker's name in the About window")
set(NOKTAVEL_SITE_ADDRESS "http://${NOKTAVEL_MAKER_HOST}" CACHE STRING
    "The maker's site address shown in the About window")

foreach(host NOKTAVEL_MAKER_HOST NOKTAVEL_BOOKMAKER_HOST NOKTAVEL_FREELANCE_HOST NOKTAVEL_COUPON_HOST)
    if(NOT "${${host}}" MATCHES "^[A-Za-z0-9.-]+(:[0-9]+)?$")
        message(FATAL_ERROR "${host} must be a host name, optionally with :port (got '${${host}}')")
    endif()
endforeach()

# Values go into C++ string literals: escape what would end or bend them.
function(nk_site_literal out value)
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    string(REPLACE "\n" "\\n" value "${value}")
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

# Both labels of the About window derive their own ending from the address.
string(REGEX REPLACE "/+$" "" _nk_site_address "${NOKTAVEL_SITE_ADDRESS}")
nk_site_literal(NK_SITE_MAKER_HOST "${NOKTAVEL_MAKER_HOST}")
nk_site_literal(NK_SITE_BOOKMAKER_HOST "${NOKTAVEL_BOOKMAKER_HOST}")
nk_site_literal(NK_SITE_FREELANCE_HOST "${NOKTAVEL_FREELANCE_HOST}")
nk_site_literal(NK_SITE_COUPON_HOST "${NOKTAVEL_COUPON_HOST}")
nk_site_literal(NK_SITE_BOOKMAKER_REF "${NOKTAVEL_BOOKMAKER_REF}")
nk_site_literal(NK_SITE_FREELANCE_REF "${NOKTAVEL_FREELANCE_REF}")
nk_site_literal(NK_SITE_COUPON_PARTNER "${NOKTAVEL_COUPON_PARTNER}")
nk_site_literal(NK_SITE_MAKER_NAME "${NOKTAVEL_MAKER_NAME}")
nk_site_literal(NK_SITE_ADDRESS "${_nk_site_address}")

set(NK_SITECONFIG_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/siteconfig.h.in" "${NK_SITECONFIG_DIR}/siteconfig.h" @ONLY)

add_library(nk_siteconfig INTERFACE)
target_include_directories(nk_siteconfig INTERFACE "${NK_SITECONFIG_DIR}")
if(TARGET nk_ui)
    target_link_libraries(nk_ui PUBLIC nk_siteconfig)
endif()
