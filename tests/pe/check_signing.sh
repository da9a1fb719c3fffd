#!/usr/bin/env bash
# Authenticode signing of the module and the package: copies of both are signed by the build's
# own signing step with a throwaway certificate made here, and both signatures verified. The
# build's own files carry no signature unless the environment gave the build a certificate, in
# which case they must carry one.
# Usage: check_signing.sh <KeltoLoyalty.dll> <KeltoLoyalty.msi> <packaging/sign-file>
set -euo pipefail
dll=$1 msi=$2 sign=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/kl-signing.XXXXXX")
trap 'rm -rf "$work"' EXIT

password='throwaway pass; with $pecial "chars"'
openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -nodes -subj "/CN=Kelto Loyalty test signing" \
  -addext "extendedKeyUsage=codeSigning" -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/test.pfx" \
  -passout file:<(printf '%s' "$password")

verify() { osslsigncode verify -CAfile "$work/cert.pem" -in "$1" >"$work/verify.log" 2>&1; }
signed_by_test_certificate() {
  verify "$1" || { cat "$work/verify.log"; fail "the signature of $(basename "$1") does not verify"; }
  grep -q "Kelto Loyalty test signing" "$work/verify.log" || fail "$(basename "$1") is not signed by the test certificate"
}

for file in "$dll" "$msi"; do
  name=$(basename "$file")
  cp "$file" "$work/$name"
  # The build's own files: unsigned without a certificate.
  if [ -z "${KL_SIGN_PFX:-}" ]; then
    osslsigncode verify -in "$file" >"$work/unsigned.log" 2>&1 &&
      fail "$name is signed though no certificate was given"
    grep -qi "no signature" "$work/unsigned.log" || { cat "$work/unsigned.log"; fail "$name: unexpected verify answer"; }
  else
    # Signed by the certificate the build was given; whether that chains to a trusted authority
    # is the release's check (README), not this one's.
    osslsigncode extract-signature -in "$file" -out "$work/$name.sig" >/dev/null 2>&1 ||
      fail "$name was built with a certificate but carries no signature"
  fi
  # A wrong password signs nothing and leaves the file as it was.
  cp "$file" "$work/wrong-$name"
  KL_SIGN_PFX=$work/test.pfx KL_SIGN_PASSWORD=wrong "$sign" "$work/wrong-$name" "Kelto Loyalty" \
    >/dev/null 2>&1 && fail "signing with a wrong password succeeded"
  cmp -s "$file" "$work/wrong-$name" || fail "a failed signing changed $name"

  KL_SIGN_PFX=$work/test.pfx KL_SIGN_PASSWORD=$password KL_SIGN_TIMESTAMP_URL= \
    "$sign" "$work/$name" "Kelto Loyalty for Retail Pro 9" >/dev/null || fail "signing $name failed"
  signed_by_test_certificate "$work/$name"
done
# Signing keeps the package installable: its tables read as before.
msiinfo export "$work/$(basename "$msi")" File >/dev/null || fail "the signed package cannot be read"
echo "ok: $(basename "$dll") and $(basename "$msi") signed with a test certificate and verified"
