// Program details a store's receipts share: the Frequent Buyer and Offers programs the program
// managers learn from the service, kept by the store manager so that each receipt of the store
// does not ask again. The managers fill them; the store manager empties them when the store's
// service account changes. The program types live beside their receipt models.
#pragma once

#include "receipt/fb_receipt_model.h"
#include "receipt/offers_programs.h"
